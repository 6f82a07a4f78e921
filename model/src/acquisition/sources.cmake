# sources of the model's acquisition area: the system object and the acquisition
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/acq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acq_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acq_state_relay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vyx_system.cpp)
