# tests of the types area (quendo_add_test)
quendo_add_test(com_types_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/types_guid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_bstr_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_variant_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_variant_change_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_safearray_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_large_block_test.cpp
  LIBS com)
