# sources of the events area: error objects, IDispatch helpers, connection points, enumerators
target_sources(com PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/error_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/enum_variant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_point.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_point_container.cpp
)
