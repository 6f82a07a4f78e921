# sources of the model's devices area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_contents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_collections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hardware_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installed_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installed_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_computer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tremolux_unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cal_file.cpp
)
