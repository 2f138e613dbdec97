# The boot program's dialogue, spoken by console/ (over USB) and kxlink/
# (through the bridge); it builds on usblink/'s checksums and frame builder.
set(KX_BOOTPROG_SOURCES
  bootprog/boot_program.cpp
)
list(TRANSFORM KX_BOOTPROG_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
