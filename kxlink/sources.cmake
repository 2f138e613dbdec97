set(KX_KXLINK_SOURCES
  kxlink/bridge.cpp
  kxlink/peripheral_update.cpp
  kxlink/peripheral_boot_update.cpp
  kxlink/update_commands.cpp
)
list(TRANSFORM KX_KXLINK_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
