# The FIFO families (older Pelmora unit, ISA board, PC card) at 80% of their
# top rate for minutes beside busy cores, counting overruns.
quendo_add_bench(busy_host_run_bench SOURCES busy_host_run_bench.cpp LIBS quendo_driver_machine kernel sim registry)
target_include_directories(busy_host_run_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../drivers/common/include
  ${CMAKE_CURRENT_SOURCE_DIR}/../drivers/pccard/include)
add_dependencies(busy_host_run_bench drv_pelmr drv_ostrne drv_vyxpcc)
