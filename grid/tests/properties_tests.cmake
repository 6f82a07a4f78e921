# The number parser, the help texts and the window-state store on their own.
quendo_add_test(grid_properties_unit_tests
  SOURCES properties_units_test.cpp
  LIBS lumetra_grid ui)
target_include_directories(grid_properties_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/grid/src/properties)

# The dialog on the real model of the default simulated machine: model ->
# libvorq -> driver -> simulated board. Pictures go to build/artifacts.
quendo_add_test(grid_properties_dialog_tests
  SOURCES properties_dialog_test.cpp properties_pages_test.cpp ${PROJECT_SOURCE_DIR}/vorq/api/tests/api_fixture.cpp
  LIBS lumetra_grid ui quendo_model vorq_config_store vorq_private_machine kernel registry sim Qt6::Test)
target_include_directories(grid_properties_dialog_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/grid/src/properties ${PROJECT_SOURCE_DIR}/model/src ${PROJECT_SOURCE_DIR}/vorq/api/tests
  ${PROJECT_SOURCE_DIR}/platform/testing/include)
target_compile_definitions(grid_properties_dialog_tests PRIVATE "QUENDO_ARTIFACTS_DIR=\"${PROJECT_BINARY_DIR}/artifacts\""
  "LUMETRA_GRID_FILE=\"$<TARGET_FILE:lumetra_grid>\"")
add_dependencies(grid_properties_dialog_tests drv_ostrne2k drv_pelmr2k)
# Built apart from the libraries, as an installed host program is: the folder
# the widget's library lies in is then not the program's.
set_target_properties(grid_properties_dialog_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The Tremolux module pages on the model over its recording hardware fake.
quendo_add_test(grid_properties_module_tests
  SOURCES properties_modules_test.cpp
  LIBS lumetra_grid ui quendo_model)
target_compile_definitions(grid_properties_module_tests PRIVATE "QUENDO_ARTIFACTS_DIR=\"${PROJECT_BINARY_DIR}/artifacts\"")
target_include_directories(grid_properties_module_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/grid/src/properties ${PROJECT_SOURCE_DIR}/model/src ${PROJECT_SOURCE_DIR}/model/tests
  ${PROJECT_SOURCE_DIR}/platform/testing/include)
