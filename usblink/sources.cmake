set(KX_USBLINK_SOURCES
  usblink/link_state.cpp
  usblink/usb_device.cpp
  usblink/receive_ring.cpp
  usblink/link_reader.cpp
  usblink/link_send.cpp
  usblink/write_watchdog.cpp
  usblink/traffic_log.cpp
  usblink/link_clock.cpp
  usblink/console_frame.cpp
  usblink/image_rows.cpp
  usblink/frame_builder.cpp
  usblink/frame_reassembly.cpp
)
list(TRANSFORM KX_USBLINK_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
