# sources of the model's conditions area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/acquisition_conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/condition_collections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/condition_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/condition_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/condition_owners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/condition_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_values.cpp)
