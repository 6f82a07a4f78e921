# the signal-conditioning cards end to end: the model's cards through
# libvorq and the drivers onto the simulated cards of the default machine;
# and every setter of the contract saved and loaded back
quendo_add_test(model_cards_road_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cards_road_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setters_round_trip_test.cpp
    ${CMAKE_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine quendo_test_support kernel registry sim
  TIMEOUT 600)
target_include_directories(model_cards_road_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../src
  ${CMAKE_SOURCE_DIR}/vorq/api/tests)
# the setter table reads the contract's headers for the setters they declare
target_compile_definitions(model_cards_road_tests PRIVATE
  QUENDO_CONTRACT_DIR="${CMAKE_SOURCE_DIR}/model/include/quendo")
add_dependencies(model_cards_road_tests drv_ostrne2k drv_pelmr2k)
