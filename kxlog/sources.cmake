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
  shell/hex_text.cpp
  usblink/frame_reassembly.cpp
)
list(TRANSFORM KX_KXLOG_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
set(KX_KXLOG_MAIN "${CMAKE_SOURCE_DIR}/kxlog/kxlog_main.cpp")
