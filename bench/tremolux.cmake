# The Tremolux signal-processor link: mailbox round trips and data-memory
# block reads through the engine, against the simulated unit on the
# parallel port (ECP) and on the network.
quendo_add_bench(tremolux_link_bench SOURCES tremolux_link_bench.cpp LIBS drivers_tremolux_engine sim quendo_test_support)
# The simulated processor's interpreter running a generated acquisition program.
quendo_add_bench(tremolux_program_bench SOURCES tremolux_program_bench.cpp LIBS drivers_tremolux_engine sim quendo_test_support)
