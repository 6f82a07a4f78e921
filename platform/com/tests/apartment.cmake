# tests of the apartment area (quendo_add_test)
quendo_add_test(com_apartment_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/apartment_call_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apartment_init_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apartment_marshal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apartment_message_queue_test.cpp
  LIBS com)
