# The program's entry on top of the commands: WinMain and the main window,
# the one command table, the dispatch with each command's session, and the
# program-wide reset.
set(KX_APP_SOURCES
  app/main_window.cpp
  app/command_table.cpp
  app/command_dispatch.cpp
  app/program_state.cpp
)
list(TRANSFORM KX_APP_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
