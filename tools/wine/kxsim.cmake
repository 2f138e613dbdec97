# kxsim.exe: serves the simulated devices of devices/ to the Windows programs
# under Wine, and link_check.exe: the link's open, exchange and traffic log
# under Wine. Test tools, not part of the product.
add_executable(kxsim
  tools/wine/kxsim/kxsim.cpp
  tools/wine/kxsim/registry_entries.cpp
  tools/wine/kxsim/device_kinds.cpp
  ${KX_DEVICES_SOURCES})
target_include_directories(kxsim PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(kxsim PRIVATE -static)
target_link_libraries(kxsim PRIVATE advapi32)

add_executable(link_check
  tools/wine/link_check/link_check.cpp
  ${KX_USBLINK_SOURCES}
  shell/terminal.cpp
  shell/command_session.cpp
  shell/desk_choice.cpp
  shell/failure_record.cpp
  shell/record_names.cpp
  shell/date_text.cpp
  shell/machine_folder.cpp
  shell/messages.cpp
  shell/prompts.cpp
  shell/main_clock.cpp
  shell/key_gate.cpp
  shell/taskbar_progress.cpp
  shell/programming_hold.cpp
  shell/screen_text.cpp
  shell/screen_characters.cpp
  shell/service_history.cpp
  shell/about_box.cpp
  ${KX_PAYLOAD_SOURCES})
target_include_directories(link_check PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(link_check PRIVATE -static)
target_link_libraries(link_check PRIVATE setupapi user32 gdi32 shell32 ole32 uuid)
