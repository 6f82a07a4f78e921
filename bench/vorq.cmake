# The hardware API library as its clients call it: reading buffered scans
# through libvorq on the simulated machine, and the conversions it exports.
quendo_add_bench(vorq_read_bench SOURCES vorq_read_bench.cpp LIBS vorq vorq_config_store kernel registry sim)
add_dependencies(vorq_read_bench drv_ostrne2k)
quendo_add_bench(vorq_conversions_bench SOURCES vorq_conversions_bench.cpp LIBS vorq)
