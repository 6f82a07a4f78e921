# tests of the model's counter area, end to end through libvorq, the board's
# driver and the default simulated machine
quendo_add_test(model_counters_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/counters_road_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_counters_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_counters_tests drv_ostrne2k drv_pelmr2k)
