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
  platform/mutexes.cpp
  platform/security.cpp
  platform/local_time.cpp
  platform/c_streams.cpp
  platform/slow_opens.cpp
)
list(TRANSFORM KX_PLATFORM_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
