# The grid widget's spreadsheet offscreen: filling 512 rows of 12 columns
# with redraw off, and one cell edit.
if(TARGET lumetra_grid)
  quendo_add_bench(grid_spreadsheet_bench SOURCES grid_spreadsheet_bench.cpp LIBS lumetra_grid)
endif()
# The grid widget itself on the default simulated machine: a 512-row
# acquisition filling tree and rows, and one cell edit applied to the model.
if(TARGET lumetra_grid)
  quendo_add_bench(grid_control_bench SOURCES grid_control_bench.cpp
    LIBS lumetra_grid vorq_private_machine kernel registry sim)
  target_compile_definitions(grid_control_bench PRIVATE "QVN_REGSVR=\"$<TARGET_FILE:qvnregsvr>\"")
  add_dependencies(grid_control_bench qvnregsvr Quendo drv_ostrne2k drv_pelmr2k)
endif()
