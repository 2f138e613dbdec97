include_guard(GLOBAL)
# The simulated desk: its application firmware and its processor's boot
# program, sharing one flash model.
list(APPEND KX_DEVICES_SOURCES
  ${CMAKE_SOURCE_DIR}/devices/desk/flash_memory.cpp
  ${CMAKE_SOURCE_DIR}/devices/desk/desk_firmware.cpp
  ${CMAKE_SOURCE_DIR}/devices/desk/boot_protocol.cpp
  ${CMAKE_SOURCE_DIR}/devices/desk/boot_program.cpp
  ${CMAKE_SOURCE_DIR}/devices/desk/mac_service.cpp
  ${CMAKE_SOURCE_DIR}/devices/desk/vinculum_service.cpp
)
