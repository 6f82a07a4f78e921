target_sources(com PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/activation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_table.cpp)
target_link_libraries(com PRIVATE registry ${CMAKE_DL_LIBS})
