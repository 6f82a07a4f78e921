# One digital port's Write and Update through the whole road: the model's
# port -> libvorq -> the OSTRNE2K driver -> the simulated board's pins.
quendo_add_bench(quendo_port_bench SOURCES quendo_port_bench.cpp
  LIBS quendo_model vorq_config_store vorq_private_machine kernel registry sim)
add_dependencies(quendo_port_bench drv_ostrne2k drv_pelmr2k)
target_include_directories(quendo_port_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
