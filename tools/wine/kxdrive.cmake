# kxdrive.exe: drives the real Kxsfupdt.exe in the Wine checks.
add_executable(kxdrive "${CMAKE_SOURCE_DIR}/tools/wine/kxdrive/kxdrive.cpp")
target_link_options(kxdrive PRIVATE -static)
target_link_libraries(kxdrive PRIVATE gdi32 user32)
