# The Tremolux engine's memories, cards and sample FIFO set-up.
target_sources(drivers_tremolux_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/block_mem_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_gains.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digital_ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsp_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fifo_half_full.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fifo_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fifo_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/dac_codes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/module_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/tqm18.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/type11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/type11_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules/type25.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_back.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim_acquisition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/two_wire_eeprom.cpp
)
