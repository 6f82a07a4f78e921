# A run of the whole road locally and on a device of "another computer" on
# loopback, through the remote-device server and its encrypted connection.
quendo_add_bench(remote_road_bench SOURCES remote_road_bench.cpp
  LIBS quendo_model quendo_server_core vorq_config_store vorq_private_machine kernel registry sim)
target_include_directories(remote_road_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
target_compile_definitions(remote_road_bench PRIVATE
  "QVN_REGSVR=\"$<TARGET_FILE:qvnregsvr>\"" "QUENDO_SERVER_MODULE=\"$<TARGET_FILE:QuendoServer>\"")
add_dependencies(remote_road_bench drv_ostrne2k drv_pelmr2k qvnregsvr QuendoServer)
