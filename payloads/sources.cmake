# The payloads embedded in Kxsfupdt. kx_embed_file refuses a file of the
# wrong size; check_payloads.py then refuses wrong framing (sum trailers,
# Vinculum header, ROM image != file image from byte 512), naming the file.
set(KX_PAYLOAD_SOURCES "${CMAKE_SOURCE_DIR}/payloads/work_buffer.cpp")
kx_embed_file(KX_PAYLOAD_SOURCES kConsoleImage "${KX_PAYLOAD_DIR}/console_image.bin" 562598)
kx_embed_file(KX_PAYLOAD_SOURCES kLanguageTable "${KX_PAYLOAD_DIR}/language_table.bin" 40685)
kx_embed_file(KX_PAYLOAD_SOURCES kVinculumFile "${KX_PAYLOAD_DIR}/vinculum_file.bin" 66048)
kx_embed_file(KX_PAYLOAD_SOURCES kVinculumRom "${KX_PAYLOAD_DIR}/vinculum_rom.bin" 65536)
kx_embed_file(KX_PAYLOAD_SOURCES kRemoteImage "${KX_PAYLOAD_DIR}/remote_image.bin" 30352)
kx_embed_file(KX_PAYLOAD_SOURCES kReceiverImage "${KX_PAYLOAD_DIR}/receiver_image.bin" 16466)
kx_embed_file(KX_PAYLOAD_SOURCES kVexpodBoot "${KX_PAYLOAD_DIR}/vexpod_boot.bin" 922)
kx_embed_file(KX_PAYLOAD_SOURCES kVexpodImage "${KX_PAYLOAD_DIR}/vexpod_image.bin" 2604)
kx_embed_file(KX_PAYLOAD_SOURCES kTerminalFont "${KX_PAYLOAD_DIR}/terminal_font.bin" 2816)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/payloads/check_payloads.py" "${KX_PAYLOAD_DIR}"
  RESULT_VARIABLE kx_payload_check_result
  ERROR_VARIABLE kx_payload_check_faults)
if(NOT kx_payload_check_result EQUAL 0)
  # Indented lines are printed as they are, so each file name stays on one line.
  string(STRIP "${kx_payload_check_faults}" kx_payload_check_faults)
  string(REPLACE "\n" "\n  " kx_payload_check_faults "${kx_payload_check_faults}")
  message(FATAL_ERROR "payload files in ${KX_PAYLOAD_DIR} refused:\n  ${kx_payload_check_faults}\n")
endif()

# A changed payload file or checker re-runs the configure step and its check.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/payloads/check_payloads.py"
  "${KX_PAYLOAD_DIR}/console_image.bin" "${KX_PAYLOAD_DIR}/language_table.bin"
  "${KX_PAYLOAD_DIR}/vinculum_file.bin" "${KX_PAYLOAD_DIR}/vinculum_rom.bin"
  "${KX_PAYLOAD_DIR}/remote_image.bin" "${KX_PAYLOAD_DIR}/receiver_image.bin"
  "${KX_PAYLOAD_DIR}/vexpod_boot.bin" "${KX_PAYLOAD_DIR}/vexpod_image.bin"
  "${KX_PAYLOAD_DIR}/terminal_font.bin")
