# sources of the model's ranges area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ranges.cpp)
