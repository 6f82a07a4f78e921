# tests of the model's digital I/O area: cards and ports on the whole road
# (model, libvorq, the drivers, the simulated board and unit of the default
# machine)
quendo_add_test(model_digital_io_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/digital_io_road_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_digital_io_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_digital_io_tests drv_ostrne2k drv_pelmr2k)
