# A long scan list: appending entries, saving and loading it.
quendo_add_bench(scan_list_bench SOURCES scan_list_bench.cpp LIBS quendo_model)
target_include_directories(scan_list_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
