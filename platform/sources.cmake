set(KX_PLATFORM_SOURCES
  platform/kernel.cpp
  platform/clock.cpp
  platform/threads.cpp
  platform/pc.cpp
  platform/ui.cpp
  platform/resources.cpp
  platform/files.cpp
  platform/registry.cpp
  platform/profile.cpp
  platform/usb.cpp
)
list(TRANSFORM KX_PLATFORM_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
