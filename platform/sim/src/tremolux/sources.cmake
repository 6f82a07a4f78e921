# sources of the simulated Tremolux unit (parallel-port and network peer)

# The processor and the registers it reaches at each sample interrupt.
set(tremolux_processor_sources
  ${CMAKE_CURRENT_LIST_DIR}/dsp_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsp_interpreter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_compute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_moves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/front_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_fifo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_pacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_registers.cpp
)
set(tremolux_unit_sources
  ${tremolux_processor_sources}
  ${CMAKE_CURRENT_LIST_DIR}/adc_flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compute_unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/counter_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eeprom_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_serial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_trigger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_dac.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ttl_signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type25_presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_trigger.cpp
)
target_sources(sim PRIVATE ${tremolux_unit_sources})
# The unit's processor runs tens of millions of instructions in some tests
# (the memory-cell test writes every word of the /516's 8 M), with the front
# end converting at each interrupt: the unit is optimised in every build
# type, sanitised builds included.
set_source_files_properties(${tremolux_unit_sources} PROPERTIES COMPILE_OPTIONS -O2)
# Its sample interrupt comes at up to 909 kHz whatever the scan rate (the
# program counts interrupts down to the scans it stores): the sanitizers'
# checks there make the unit slower than real time, and a network unit that
# falls behind its run answers its commands as late as a slow unit would,
# which the link must take for one. The processor is built without them.
if(QUENDO_SANITIZE)
  set_source_files_properties(${tremolux_processor_sources} PROPERTIES COMPILE_OPTIONS "-O2;-fno-sanitize=address,undefined")
endif()
