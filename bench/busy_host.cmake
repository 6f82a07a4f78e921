# The FIFO families (older Pelmora unit, ISA board, PC card) at 80% of their
# top rate for minutes beside busy cores, counting overruns.
quendo_add_bench(busy_host_run_bench SOURCES busy_host_run_bench.cpp LIBS quendo_driver_machine kernel sim registry driver_contract)
add_dependencies(busy_host_run_bench drv_pelmr drv_ostrne drv_vyxpcc)
