set(KX_SHELL_SOURCES
  shell/terminal.cpp
  shell/font_painter.cpp
  shell/messages.cpp
  shell/main_window.cpp
  shell/prompts.cpp
  shell/program_state.cpp
  shell/machine_folder.cpp
  shell/hex_text.cpp
  shell/date_text.cpp
  shell/failure_record.cpp
  shell/record_names.cpp
  shell/command_session.cpp
)
list(TRANSFORM KX_SHELL_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
