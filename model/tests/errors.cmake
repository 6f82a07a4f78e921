# tests of the model's errors area, and of its refusals as the clients' wrapper raises them
quendo_add_test(model_errors_tests
  SOURCES errors_report_test.cpp errors_tables_test.cpp errors_wrapper_test.cpp
  LIBS quendo_model)
target_include_directories(model_errors_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
# The wrapper forms programs use: the sample programs' and the package
# consumer's, as they ship.
target_include_directories(model_errors_tests PRIVATE ${PROJECT_SOURCE_DIR}/wizards/templates/common
  ${PROJECT_SOURCE_DIR}/wizards/tests/package_consumer)
