# One analog output's Update over the whole road: model -> libvorq -> the
# OSTRNE2K driver -> the simulated Ostrane/2000 board.
quendo_add_bench(output_update_bench SOURCES output_update_bench.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine kernel registry sim)
target_include_directories(output_update_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
add_dependencies(output_update_bench drv_ostrne2k drv_pelmr2k)
