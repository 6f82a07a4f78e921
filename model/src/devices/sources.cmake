# sources of the model's devices area
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arm_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_scan_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_transfer_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_contents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_collections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hardware_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installed_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installed_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_computer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_gateway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_hardware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tremolux_unit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cal_file.cpp
)
# The block conversion's loops carry SIMD pragmas: vector code at any
# optimisation level, without the rest of OpenMP.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/block_conversion.cpp PROPERTIES COMPILE_OPTIONS -fopenmp-simd)
