# Sources of the Tremolux engine, one concern per file.
target_sources(drivers_tremolux_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/acq_arm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acq_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acq_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acq_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bring_up.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disarm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsp_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsp_labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsp_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fifo_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hardware_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_arithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/self_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_registers.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/sources_memories.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program/sources.cmake)
