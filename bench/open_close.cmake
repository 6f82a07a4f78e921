# Opens and closes of every family through libvorq: the process must not
# grow with them. A plain program that fails on growth.
add_executable(open_close_bench open_close_bench.cpp)
target_link_libraries(open_close_bench PRIVATE vorq vorq_private_machine vorq_config_store kernel registry sim com Threads::Threads)
add_dependencies(open_close_bench drv_ostrne2k drv_pelmr2k drv_trmlux drv_pelmr drv_kelthn drv_ostrne drv_vyxpcc)
