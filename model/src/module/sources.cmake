target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/module_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server.cpp)
# exports.cpp belongs to the Quendo module alone (model/CMakeLists.txt).
