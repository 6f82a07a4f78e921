# quendo_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# One test program per call, discovered by ctest test by test. TIMEOUT is
# each test's hang guard (default 300 s), for a program whose one test does
# the work of many.
function(quendo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quendo_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
