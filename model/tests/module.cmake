# tests of the model's module area: the Quendo module as a client finds it,
# through its registration only (it is loaded by path, never linked).
quendo_add_test(model_module_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_activation_test.cpp
  LIBS com registry)
target_include_directories(model_module_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
target_compile_definitions(model_module_tests PRIVATE QUENDO_MODULE="$<TARGET_FILE:Quendo>")
add_dependencies(model_module_tests Quendo)
