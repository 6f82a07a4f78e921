# sources of the model's timer-output area: the device's timer outputs,
# their one channel each and the divisor rules of their clock
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/timer_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_divisor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer_output.cpp)
