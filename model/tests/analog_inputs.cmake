# tests of the model's analog-input area: direct inputs and the Pxm80 on
# devices over the recording hardware fake
quendo_add_test(model_analog_inputs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/analog_inputs_direct_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analog_inputs_cards_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analog_inputs_block_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cards_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cards_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thermocouple_cards_test.cpp
  LIBS quendo_model)
target_include_directories(model_analog_inputs_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)

# the thermocouple cards on the whole road: model, libvorq, the board's
# driver and the simulated cards of the default machine
quendo_add_test(model_thermocouple_road_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/thermocouple_road_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_thermocouple_road_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_thermocouple_road_tests drv_ostrne2k drv_pelmr2k)
