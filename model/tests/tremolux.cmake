# the Tremolux units in the model over the recording hardware fake: unit
# settings, the expansion tree, the option and Tqm modules, the Tqm16
# calibration file and the saved form
quendo_add_test(model_tremolux_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tremolux_modules_test.cpp
  LIBS quendo_model)
target_include_directories(model_tremolux_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
