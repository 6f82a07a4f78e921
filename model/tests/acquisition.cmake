# tests of the model's acquisition area: the system object and the acquisition
quendo_add_test(model_acquisition_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_acq_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_fuzz_seeds_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_load_hostile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_load_refusal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_persist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_round_trip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/acquisition_system_test.cpp
  LIBS quendo_model)
target_include_directories(model_acquisition_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
# the load fuzzer's seed files, which the model's tests load
target_compile_definitions(model_acquisition_tests PRIVATE
  QUENDO_LOAD_ACQ_SEEDS="${CMAKE_SOURCE_DIR}/fuzz/corpus/load_acq")
