# The older families' two-channel runs at their top rates through the PELMR,
# KELTHN and OSTRNE modules, against the simulated units and ISA board.
quendo_add_bench(parallel_isa_run_bench SOURCES parallel_isa_run_bench.cpp LIBS quendo_driver_machine kernel sim registry driver_contract)
add_dependencies(parallel_isa_run_bench drv_pelmr drv_kelthn drv_ostrne)
