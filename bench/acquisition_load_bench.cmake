# Loading a saved acquisition with tens of thousands of start conditions.
quendo_add_bench(acquisition_load_bench SOURCES acquisition_load_bench.cpp LIBS quendo_model)
target_include_directories(acquisition_load_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../model/src)
