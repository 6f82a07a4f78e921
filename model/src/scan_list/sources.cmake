# sources of the model's scan list: the list, its device table, the relay of the device events
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arm_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_list_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_list_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_list_rates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_list_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_place.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_place_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_rate_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weak_object_ref.cpp)
