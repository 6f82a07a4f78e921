# tests of the model's base area
quendo_add_test(model_base_tests
  SOURCES base_object_test.cpp base_collection_test.cpp
  LIBS quendo_model)
target_include_directories(model_base_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
