# tests of the model's configuration: rates, interlocks, simulated data, persistence
quendo_add_test(model_config_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp ${CMAKE_CURRENT_LIST_DIR}/config_persist_test.cpp
  LIBS quendo_model)
target_include_directories(model_config_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
