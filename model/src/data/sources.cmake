# the model's data area: the data store, its files and the device data buffer
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/data_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_store_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_store_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/descriptor_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_data_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_layout.cpp)
