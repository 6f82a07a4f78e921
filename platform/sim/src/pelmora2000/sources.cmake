# sources of the simulated Pelmora/2000 unit
target_sources(sim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fpga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit.cpp
)
