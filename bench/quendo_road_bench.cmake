# The whole road: model objects -> libvorq -> the OSTRNE2K driver -> the
# simulated Ostrane/2000 board, with host time running faster than real time.
quendo_add_bench(quendo_road_bench SOURCES quendo_road_bench.cpp road_simulator_alone.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine kernel registry sim)
target_include_directories(quendo_road_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
add_dependencies(quendo_road_bench drv_ostrne2k drv_pelmr2k)
