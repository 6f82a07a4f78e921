# sources of the model's channels area: the scannable channel base and the
# device's free-place catalogues
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/unit_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sampling_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_catalogues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scannable_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scanned_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expansion_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/part_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixed_collection_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/place_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/place_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/place_collections.cpp)
