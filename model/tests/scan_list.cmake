# tests of the model's scan list: items, device table, rates
quendo_add_test(model_scan_list_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_list_test.cpp
  LIBS quendo_model)
target_include_directories(model_scan_list_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
