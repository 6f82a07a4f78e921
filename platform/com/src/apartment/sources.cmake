# sources of the apartment area: target_sources(com PRIVATE ${CMAKE_CURRENT_LIST_DIR}/<file>.cpp)
target_sources(com PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/apartment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/marshal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_state.cpp)
