# The Pelmora/2000 two-channel run at the unit's top rate through the PELMR2K
# module, over SPP, ECP and the network, against the simulated unit.
quendo_add_bench(pelmora_run_bench SOURCES pelmora_run_bench.cpp LIBS quendo_driver_machine kernel sim registry driver_contract)
add_dependencies(pelmora_run_bench drv_pelmr2k)
