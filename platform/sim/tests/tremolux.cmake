# tests of the simulated Tremolux unit; the link tests drive it with the
# drivers' own link operations.
quendo_add_test(sim_tremolux_tests
  SOURCES tremolux_link_test.cpp tremolux_dsp_test.cpp tremolux_dsp_multiplier_test.cpp tremolux_routines_test.cpp tremolux_eeprom_test.cpp
    tremolux_machine_test.cpp tremolux_expansion_test.cpp
    tremolux_acquisition_test.cpp tremolux_fifo_crc_test.cpp tremolux_pacer_test.cpp tremolux_trigger_test.cpp
    tremolux_type25_presenter_test.cpp
  LIBS sim drivers_common)
target_include_directories(sim_tremolux_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
