# The older families' two-channel runs at their top rates through the PELMR,
# KELTHN and OSTRNE modules, against the simulated units and ISA board.
quendo_add_bench(parallel_isa_run_bench SOURCES parallel_isa_run_bench.cpp LIBS quendo_driver_machine kernel sim registry)
target_include_directories(parallel_isa_run_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../drivers/common/include)
add_dependencies(parallel_isa_run_bench drv_pelmr drv_kelthn drv_ostrne)
