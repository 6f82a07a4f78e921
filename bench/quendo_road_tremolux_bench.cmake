# The whole road on the default machine's Tremolux unit: model objects ->
# libvorq -> the TRMLUX driver -> the simulated unit running the generated
# program, with host time running faster than real time.
quendo_add_bench(quendo_road_tremolux_bench SOURCES quendo_road_tremolux_bench.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine kernel registry sim)
target_include_directories(quendo_road_tremolux_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
add_dependencies(quendo_road_tremolux_bench drv_trmlux)
