# tests of the events area (quendo_add_test)
quendo_add_test(com_events_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/events_error_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events_connection_points_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events_dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events_enum_variant_test.cpp
  LIBS com)
