# sources of the model's errors area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/device_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kind_predicates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thermocouple.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_names.cpp)
