# sources of the types area: target_sources(com PRIVATE ${CMAKE_CURRENT_LIST_DIR}/<file>.cpp)
target_sources(com PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/system_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/large_block.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_allocator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bstr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vartype_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variant_change_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/safearray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ccomvariant.cpp
)
