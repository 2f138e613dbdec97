# Simulated peers; the same sources go into the host library kxdevices and
# into kxsim.exe.
set(KX_DEVICES_SOURCES
  devices/device.cpp
  devices/scripted_peer.cpp
)
list(TRANSFORM KX_DEVICES_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
