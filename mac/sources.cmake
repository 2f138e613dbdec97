set(KX_MAC_SOURCES
  mac/mac_block.cpp
  mac/mac_store.cpp
  mac/mac_address.cpp
)
list(TRANSFORM KX_MAC_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")
