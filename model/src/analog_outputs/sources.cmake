# sources of the model's analog-output area: the output expansions of the
# devices (direct, Pxm2, Pxm5), their channel collections and channels
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/analog_outputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analog_output_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analog_output_kinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_channel_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_channel_kinds.cpp)
