set(KX_CONSOLE_SOURCES
  console/console_image.cpp
  console/language_packs.cpp
)
list(TRANSFORM KX_CONSOLE_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
