# sources of the simulated Ostrane ISA board
target_sources(sim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dac_fifo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_kind.cpp
)
