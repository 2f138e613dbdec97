set(KX_KXLINK_SOURCES
  kxlink/bridge.cpp
  kxlink/single_peripheral.cpp
  kxlink/peripheral_update.cpp
  kxlink/update_sequence.cpp
  kxlink/peripheral_boot_update.cpp
  kxlink/update_commands.cpp
  kxlink/vexpod_update.cpp
  kxlink/vexpod_test.cpp
  kxlink/key_names.cpp
  kxlink/live_tests.cpp
  kxlink/remote_test.cpp
  kxlink/receiver_test.cpp
)
list(TRANSFORM KX_KXLINK_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
