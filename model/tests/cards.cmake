# the signal-conditioning cards end to end: the model's cards through
# libvorq and the drivers onto the simulated cards of the default machine
quendo_add_test(model_cards_road_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cards_road_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim)
target_include_directories(model_cards_road_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
add_dependencies(model_cards_road_tests drv_ostrne2k drv_pelmr2k)
