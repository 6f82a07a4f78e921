# sources of the simulated analog-input PC card
target_sources(sim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_kind.cpp
)
