# sources of the client of another computer's remote-device server
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/remote_gateway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_hardware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_link.cpp
)
