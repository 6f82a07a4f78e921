# tests of the model's data area: the data store, its files, the device data buffer
quendo_add_test(model_data_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_store_test.cpp ${CMAKE_CURRENT_LIST_DIR}/data_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/data_buffer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/default_data_file_test.cpp
  LIBS quendo_model)
target_include_directories(model_data_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
