# sources of the model's analog-input area: the expansions of the devices'
# analog inputs, their channel collections and the input channels
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/analog_inputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analog_input_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analog_input_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_channel_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direct_channel_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pxm80_channel.cpp)
