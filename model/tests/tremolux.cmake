# the Tremolux units in the model over the recording hardware fake: unit
# settings, the expansion tree, the option and Tqm modules, the Tqm16
# calibration file and the saved form
quendo_add_test(model_tremolux_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tremolux_modules_test.cpp
  LIBS quendo_model)
target_include_directories(model_tremolux_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)

# the default machine's Tremolux unit on the whole road: model, libvorq, the
# unit's driver and the simulated unit with its modules; and a unit on LPT1
# through its VxD under the 9x personality
quendo_add_test(model_tremolux_road_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tremolux_road_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tremolux_road_scans_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tremolux_counter_road_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tremolux_road_9x_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/tremolux_first_port.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_tremolux_road_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_tremolux_road_tests drv_trmlux drv_trmlux0)
