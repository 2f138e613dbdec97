# Host build (Linux): the system's code against the stand-in in platform/.
find_package(Threads REQUIRED)

add_library(kxplatform STATIC ${KX_PLATFORM_SOURCES})
target_include_directories(kxplatform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kxplatform PUBLIC Threads::Threads)

add_library(kxpayloads STATIC ${KX_PAYLOAD_SOURCES})
target_include_directories(kxpayloads PUBLIC ${CMAKE_SOURCE_DIR})

add_library(kxsys STATIC ${KX_SYSTEM_SOURCES})
target_link_libraries(kxsys PUBLIC kxplatform kxpayloads)

# The program's resource script, read by the stand-in's menus and dialogs.
set(KX_HOST_RES)
kx_embed_text(KX_HOST_RES kxp_resource_script "${CMAKE_SOURCE_DIR}/resources/Kxsfupdt.rc")
kx_embed_text(KX_HOST_RES kxp_resource_command_ids "${CMAKE_SOURCE_DIR}/resources/command_ids.h")
add_library(kxhostres STATIC ${KX_HOST_RES})
# The stand-in refers to the script weakly; make every program link it.
target_link_options(kxhostres INTERFACE "LINKER:--undefined=kxp_resource_script"
  "LINKER:--undefined=kxp_resource_command_ids")

if(KX_DEVICES_SOURCES)
  add_library(kxdevices STATIC ${KX_DEVICES_SOURCES})
  target_link_libraries(kxdevices PUBLIC kxplatform)
else()
  add_library(kxdevices INTERFACE)
endif()

if(KX_CLEAN_SOURCES)
  add_library(kxcleanlib STATIC ${KX_CLEAN_SOURCES})
  target_link_libraries(kxcleanlib PUBLIC kxplatform)
endif()

# kxlog, the reader of traffic logs.
add_library(kxloglib STATIC ${KX_KXLOG_SOURCES})
target_include_directories(kxloglib PUBLIC ${CMAKE_SOURCE_DIR})
# Its run in the stand-in PC (tests), with the program's shell for the
# per-machine folder; the host's own kxlog reads named host files.
add_library(kxlogrun STATIC ${KX_KXLOG_RUN_SOURCES})
target_link_libraries(kxlogrun PUBLIC kxloglib kxsys)
add_executable(kxlog tools/kxlog_host/kxlog_host.cpp)
# The guide's table of failures and their next steps, from the program's.
add_executable(kxadvice tools/advice/kxadvice.cpp)
target_link_libraries(kxadvice PRIVATE kxloglib)
target_link_libraries(kxlog PRIVATE kxloglib)

# The operator's eyes and hands for tests and the demo.
add_library(kxoperator STATIC tools/operator/screen.cpp tools/operator/cp437.cpp)
target_link_libraries(kxoperator PUBLIC kxplatform kxpayloads)

# Screens of the host build for the checks of the real program under Wine.
add_executable(kxscreen tools/screen/kxscreen.cpp)
target_link_libraries(kxscreen PRIVATE kxsys kxdevices kxhostres kxoperator)

# The program in a text terminal.
if(EXISTS "${CMAKE_SOURCE_DIR}/tools/demo/demo.cpp")
  add_executable(kxdemo tools/demo/demo.cpp tools/demo/demo_options.cpp
    tools/demo/demo_tour.cpp tools/demo/demo_terminal.cpp tools/demo/demo_desk.cpp
    tools/demo/demo_vinculum.cpp tools/demo/demo_records.cpp tools/demo/demo_window_items.cpp
    tools/demo/demo_prompts.cpp)
  target_link_libraries(kxdemo PRIVATE kxsys kxdevices kxhostres kxoperator)
endif()

if(KX_FUZZ)
  add_subdirectory(tests/fuzz)
endif()

if(KX_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
if(EXISTS "${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt")
  add_subdirectory(bench)
endif()
