# kxclean, the driver clean-up tool: the library part (host tests link it)
# and the program's entry.
set(KX_CLEAN_SOURCES
  clean/key_tree.cpp
  clean/inf_scan.cpp
  clean/clean_main_sequence.cpp
  clean/command_line.cpp
)
list(TRANSFORM KX_CLEAN_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
set(KX_CLEAN_MAIN "${CMAKE_SOURCE_DIR}/clean/kxclean_main.cpp")
