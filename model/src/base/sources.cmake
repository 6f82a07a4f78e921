# sources of the model's base area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/create.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saved_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vyx_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vyx_object.cpp)
