# tests of the model's analog-input area: direct inputs and the Pxm80 on
# devices over the recording hardware fake
quendo_add_test(model_analog_inputs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/analog_inputs_direct_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analog_inputs_cards_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analog_inputs_block_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cards_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thermocouple_cards_test.cpp
  LIBS quendo_model)
target_include_directories(model_analog_inputs_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
