# The number parser, the help texts and the window-state store on their own.
quendo_add_test(grid_properties_unit_tests
  SOURCES properties_units_test.cpp
  LIBS lumetra_properties)
target_include_directories(grid_properties_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/grid/src/properties)
