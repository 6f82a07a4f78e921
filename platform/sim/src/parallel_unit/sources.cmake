# sources of the simulated older parallel-port units (Pelmora, Kelthorn);
# the register file is shared with the ISA board
target_sources(sim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/acquisition_registers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/front_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/older_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_8254.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit.cpp
)
