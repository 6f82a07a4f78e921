# tests of the model's persist area
quendo_add_test(model_persist_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/persist_keys_test.cpp ${CMAKE_CURRENT_LIST_DIR}/persist_node_test.cpp
  LIBS quendo_model)
target_include_directories(model_persist_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
