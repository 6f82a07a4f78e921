# sources of the model's persist area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dom_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_refusal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/persist_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/persist_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/persist_node_xml.cpp)
