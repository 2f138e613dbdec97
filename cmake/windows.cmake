# Windows build (MinGW-w64): the product and the test tools for Wine.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/resources")

# Reproducible programs: the same sources give the same bytes whenever and
# wherever they are built. The linker leaves the PE header's time stamp at 0
# (and with it the header checksum steady), and no path of the source tree
# ends up in the program.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
add_link_options(-Wl,--no-insert-timestamp)

add_executable(Kxsfupdt WIN32 ${KX_SYSTEM_SOURCES} ${KX_PAYLOAD_SOURCES}
                              resources/Kxsfupdt.rc)
target_include_directories(Kxsfupdt PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(Kxsfupdt PRIVATE -static -mwindows)
target_link_libraries(Kxsfupdt PRIVATE setupapi gdi32 user32 shell32 advapi32 ole32 uuid)

if(KX_CLEAN_SOURCES)
  add_executable(kxclean ${KX_CLEAN_SOURCES} ${KX_CLEAN_MAIN} resources/kxclean.rc)
  target_include_directories(kxclean PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(kxclean PRIVATE -static)
  target_link_libraries(kxclean PRIVATE advapi32 gdi32)
endif()

# kxlog, the reader of traffic logs and failure records: a console program.
add_executable(kxlog ${KX_KXLOG_SOURCES} ${KX_KXLOG_RUN_SOURCES} ${KX_KXLOG_SHELL_SOURCES}
                     ${KX_KXLOG_MAIN} resources/kxlog.rc)
target_include_directories(kxlog PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(kxlog PRIVATE -static)
target_link_libraries(kxlog PRIVATE gdi32 shell32 advapi32)

# Test tools for the checks under Wine (not part of the product).
file(GLOB KX_WINE_TOOLS "${CMAKE_SOURCE_DIR}/tools/wine/*.cmake")
foreach(f ${KX_WINE_TOOLS})
  include(${f})
endforeach()

# The installer package's actions (installer/kxsetup.cpp): checks MACBLOCK by
# the program's own rule, prepares the per-machine folder.
add_library(kxsetup SHARED installer/kxsetup.cpp mac/mac_block.cpp shell/hex_text.cpp)
set_target_properties(kxsetup PROPERTIES PREFIX "")
target_include_directories(kxsetup PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(kxsetup PRIVATE -static -Wl,--kill-at)
target_link_libraries(kxsetup PRIVATE msi advapi32)
