include_guard(GLOBAL)
# The desk's KX-LINK port and bus: the bridge service, the Remote's and the
# Receiver's firmware, and their processors' boot program on the bus; the
# Vexpod (boot program, loader, firmware).
list(APPEND KX_DEVICES_SOURCES
  ${CMAKE_SOURCE_DIR}/devices/kxbus/kx_bus.cpp
  ${CMAKE_SOURCE_DIR}/devices/kxbus/bus_packet.cpp
  ${CMAKE_SOURCE_DIR}/devices/kxbus/peripheral_firmware.cpp
  ${CMAKE_SOURCE_DIR}/devices/kxbus/peripheral_live_test.cpp
  ${CMAKE_SOURCE_DIR}/devices/kxbus/bus_boot_program.cpp
  ${CMAKE_SOURCE_DIR}/devices/kxbus/vexpod.cpp
)
