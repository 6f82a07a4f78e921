# The FIFO families (older Pelmora unit, ISA board, PC card) at 80% of their
# top rate, a number of timed runs each, counting the runs they hold. Its
# own main takes the family, run count and seconds from its arguments.
add_executable(busy_host_run_bench busy_host_run_bench.cpp)
target_link_libraries(busy_host_run_bench PRIVATE quendo_driver_machine kernel sim registry driver_contract
  benchmark::benchmark Threads::Threads)
target_compile_definitions(busy_host_run_bench PRIVATE QUENDO_BENCH_O3=$<BOOL:${QUENDO_O3}>)
add_dependencies(busy_host_run_bench drv_pelmr drv_ostrne drv_vyxpcc)
