# Loading a big saved acquisition: many devices, a long scan list; the time
# and the peak memory over the load.
quendo_add_bench(acquisition_size_bench SOURCES acquisition_size_bench.cpp LIBS quendo_model)
target_include_directories(acquisition_size_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
