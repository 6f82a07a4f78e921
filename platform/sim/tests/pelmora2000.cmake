# tests of the simulated Pelmora/2000 unit; the link tests drive it with
# the drivers' own link operations.
quendo_add_test(sim_pelmora2000_tests
  SOURCES pelmora2000_link_test.cpp pelmora2000_fpga_test.cpp pelmora2000_network_test.cpp
    pelmora2000_port_trace_test.cpp pelmora2000_net_link_test.cpp pelmora2000_block_test.cpp
  LIBS sim drivers_common)
