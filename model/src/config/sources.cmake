# sources of the model's configuration area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_rate_text.cpp)
