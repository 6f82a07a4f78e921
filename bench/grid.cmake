# The grid widget's spreadsheet offscreen: filling 512 rows of 12 columns
# with redraw off, and one cell edit.
if(TARGET lumetra_grid)
  quendo_add_bench(grid_spreadsheet_bench SOURCES grid_spreadsheet_bench.cpp LIBS lumetra_grid)
endif()
