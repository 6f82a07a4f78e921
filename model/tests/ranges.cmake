# tests of the model's ranges area
quendo_add_test(model_ranges_tests
  SOURCES ranges_test.cpp
  LIBS quendo_model)
target_include_directories(model_ranges_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
