# sources of a device's run: arming, the transfer thread and the conversion of its blocks
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arm_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_scan_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_transfer_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hardware_release.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_thread.cpp
)
# The block conversion's loops carry SIMD pragmas: vector code at any
# optimisation level, without the rest of OpenMP.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/block_conversion.cpp PROPERTIES COMPILE_OPTIONS -fopenmp-simd)
