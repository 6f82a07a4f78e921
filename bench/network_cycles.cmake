# Runs of the default machine's devices, the network unit among them, armed
# and stopped cycle after cycle: the process must not grow with them. A
# plain program that fails on growth.
add_executable(network_cycles_bench network_cycles_bench.cpp)
target_link_libraries(network_cycles_bench PRIVATE quendo_model vorq_config_store vorq_private_machine kernel registry
  sim com Threads::Threads)
target_include_directories(network_cycles_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
add_dependencies(network_cycles_bench drv_ostrne2k drv_pelmr2k drv_trmlux drv_pelmr drv_ostrne drv_vyxpcc)
