# tests of the model's events: the scan list's relay of the device events
quendo_add_test(model_events_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/events_relay_test.cpp
  LIBS quendo_model)
target_include_directories(model_events_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
