# The signal-processor acquisition program: assembler, routine families,
# parameter block, the /512 and /516 generators.
target_sources(drivers_tremolux_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/assembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bank_programming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter_card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_cards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/build_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_516.cpp
  ${CMAKE_CURRENT_LIST_DIR}/routines_512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_516.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timing_516.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_hardware_516.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_level.cpp
)
target_include_directories(drivers_tremolux_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
