set(KX_CONSOLE_SOURCES
  console/console_image.cpp
  console/console_app_update.cpp
  console/boot_update.cpp
  console/update_console.cpp
  console/language_packs.cpp
  console/vinculum_update.cpp
)
list(TRANSFORM KX_CONSOLE_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
