# kxver.exe: reads a program's version resource under Wine for the version
# check. Test tool, not part of the product.
add_executable(kxver "${CMAKE_SOURCE_DIR}/tools/wine/kxver/kxver.cpp")
target_link_options(kxver PRIVATE -static)
target_link_libraries(kxver PRIVATE version)
