# Simulated peers; the same sources go into the host library kxdevices and
# into kxsim.exe. Each kind of peer in a folder of its own adds its sources
# through its own sources.cmake.
set(KX_DEVICES_SOURCES
  devices/device.cpp
  devices/scripted_peer.cpp
)
list(TRANSFORM KX_DEVICES_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
file(GLOB KX_DEVICE_KINDS "${CMAKE_SOURCE_DIR}/devices/*/sources.cmake")
foreach(kind ${KX_DEVICE_KINDS})
  include(${kind})
endforeach()
