# The test server is a separate library the client test never links: it is
# found through its registration only.
add_library(quendo_test_server MODULE test_server/test_server.cpp)
target_link_libraries(quendo_test_server PRIVATE com)
set_target_properties(quendo_test_server PROPERTIES CXX_VISIBILITY_PRESET hidden)

quendo_add_test(com_activation_tests SOURCES activation_test.cpp LIBS com registry)
target_include_directories(com_activation_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(com_activation_tests PRIVATE QUENDO_TEST_SERVER="$<TARGET_FILE:quendo_test_server>")
add_dependencies(com_activation_tests quendo_test_server)
