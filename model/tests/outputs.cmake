# tests of the model's analog outputs and timer outputs, end to end through
# libvorq and the Ostrane/2000 driver on the default simulated machine
quendo_add_test(model_outputs_road_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/outputs_road_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_outputs_road_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_outputs_road_tests drv_ostrne2k drv_pelmr2k)
