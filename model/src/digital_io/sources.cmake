# sources of the model's digital I/O area: the devices' digital I/O cards,
# their port collections and ports, and the kinds' table
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/digital_ios.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digital_io_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digital_io_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_core.cpp)
