# sources of the Tremolux modules: the option channels and modules, and the
# Tqm14, Tqm16 and Tqm18 modules with their channels
target_sources(quendo_model PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/module_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_tables.cpp
)
