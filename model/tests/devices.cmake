# tests of the model's devices area: unit tests over the recording hardware
# fake, and end-to-end tests through libvorq on a temporary store and the
# default simulated machine (the library's own test fixture sets that up)
quendo_add_test(model_devices_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devices_catalogues_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_device_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_installed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_libvorq_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_long_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_release_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_remote_collection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_9x_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_units_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_older_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outputs_road_older_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_tremolux512h_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_run_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_pccard_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_rates_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_differential_board_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_earlier_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_exit_with_global_pointer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_unplug_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_silent_close_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_silent_unit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_road_slow_unit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_run_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devices_run_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/tremolux_first_port.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/tremolux_on_network.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_devices_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_devices_tests model_global_pointer_client drv_ostrne2k drv_pelmr2k drv_pelmr drv_kelthn drv_ostrne drv_vyxpcc drv_trmlux drv_trmlux0
  drv_vyxseek drv_vyx2k0 drv_pelmr2k0 drv_vyxpcc_vxd drv_pelmr2 drv_kelthn3 drv_ostrne0)

# the buffer modes that hold the scans until the run ends, over the same road
quendo_add_test(model_devices_buffer_modes_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devices_buffer_modes_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_devices_buffer_modes_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_devices_buffer_modes_tests drv_ostrne2k drv_pelmr2k)

# a device's run state on its own: counters, ring, overruns, the thread
quendo_add_test(model_devices_run_state_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices_run_state_test.cpp
  LIBS quendo_model)
target_include_directories(model_devices_run_state_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)

# a careless client that exits holding the system in a global pointer,
# which the exit tests run as a program of its own
add_executable(model_global_pointer_client ${CMAKE_CURRENT_LIST_DIR}/global_pointer_client.cpp)
target_link_libraries(model_global_pointer_client PRIVATE quendo_model)
target_include_directories(model_global_pointer_client PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
