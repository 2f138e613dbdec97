# kxpaint.exe: puts a chosen screen into the running Kxsfupdt.exe for the
# painting check. Test tool, not part of the product.
add_executable(kxpaint "${CMAKE_SOURCE_DIR}/tools/wine/kxpaint/kxpaint.cpp")
target_link_options(kxpaint PRIVATE -static)
target_link_libraries(kxpaint PRIVATE user32 psapi)
