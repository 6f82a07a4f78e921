# The whole road on the default machine's Tremolux unit: model objects ->
# libvorq -> the TRMLUX driver -> the simulated unit running the generated
# program, with host time running faster than real time.
quendo_add_bench(quendo_road_tremolux_bench SOURCES quendo_road_tremolux_bench.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine kernel registry sim)
target_include_directories(quendo_road_tremolux_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
add_dependencies(quendo_road_tremolux_bench drv_trmlux)
# Long runs on the same road in real time: a slow run that must arrive
# whole and promptly, and a memory soak at 50 kHz.
quendo_add_bench(tremolux_soak_bench SOURCES tremolux_soak_bench.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine kernel registry sim)
target_include_directories(tremolux_soak_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
add_dependencies(tremolux_soak_bench drv_trmlux)
