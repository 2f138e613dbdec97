# kxlog, the reader of traffic logs: the library part (host tests and the
# fuzz target link it) and the program's entry. It rebuilds console frames
# with the program's own reassembly rule and reads hexadecimal digits with
# the program's own reader.
set(KX_KXLOG_SOURCES
  kxlog/log_reader.cpp
  kxlog/requests.cpp
  kxlog/sections.cpp
  kxlog/console_frames.cpp
  kxlog/bus_packets.cpp
  kxlog/boot_mode.cpp
  kxlog/command_line.cpp
  kxlog/history_table.cpp
  shell/hex_text.cpp
  shell/failure_advice.cpp
  shell/record_names.cpp
  usblink/frame_reassembly.cpp
)
list(TRANSFORM KX_KXLOG_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
# The program's run: the newest failure record in the per-machine folder and
# its console, through the platform (the host build has it in kxlogrun).
set(KX_KXLOG_RUN_SOURCES "${CMAKE_SOURCE_DIR}/kxlog/kxlog_command.cpp")
# What the Windows program takes from the program's shell besides.
set(KX_KXLOG_SHELL_SOURCES
  "${CMAKE_SOURCE_DIR}/shell/machine_folder.cpp")
set(KX_KXLOG_MAIN "${CMAKE_SOURCE_DIR}/kxlog/kxlog_main.cpp")
