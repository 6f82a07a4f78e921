# The benches of devices of "another computer" on loopback, through the
# remote-device server and its encrypted connection (remote_loopback.h).
function(quendo_remote_bench target)
  target_link_libraries(${target} PRIVATE
    quendo_model quendo_server_core vorq_config_store vorq_private_machine kernel registry sim)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
  target_compile_definitions(${target} PRIVATE
    "QVN_REGSVR=\"$<TARGET_FILE:qvnregsvr>\"" "QUENDO_SERVER_MODULE=\"$<TARGET_FILE:QuendoServer>\"")
  add_dependencies(${target} drv_ostrne2k drv_pelmr2k qvnregsvr QuendoServer)
endfunction()

# A run of the whole road locally and on the board of "another computer".
quendo_add_bench(remote_road_bench SOURCES remote_road_bench.cpp)
quendo_remote_bench(remote_road_bench)

# Connection after connection opening the board of "another computer": the
# server and the gateway keep nothing per connection. A plain program that
# fails on growth.
add_executable(remote_open_close_bench remote_open_close_bench.cpp)
quendo_remote_bench(remote_open_close_bench)

# Keyed connection after connection straight to the server, each asking one
# call: the server keeps nothing per connection. A plain program that fails
# on growth.
add_executable(server_connections_bench server_connections_bench.cpp)
quendo_remote_bench(server_connections_bench)

# Floods of keyless connections from other local users, and a keyed
# client's tries meanwhile: tries served, their times, the server's CPU,
# threads and memory.
add_executable(server_flood_bench server_flood_bench.cpp)
quendo_remote_bench(server_flood_bench)
target_include_directories(server_flood_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../server/tests
                                                      ${CMAKE_CURRENT_SOURCE_DIR}/../server/core/src)
# The keyless ClientHellos are a TLS library client's first flights.
target_link_libraries(server_flood_bench PRIVATE gnutls)
