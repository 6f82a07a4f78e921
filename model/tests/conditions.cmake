# tests of the model's conditions area
quendo_add_test(model_conditions_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conditions_test.cpp ${CMAKE_CURRENT_LIST_DIR}/conditions_persist_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/conditions_trigger_test.cpp
  LIBS quendo_model)
target_include_directories(model_conditions_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
