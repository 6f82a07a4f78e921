# The explorer offscreen on the default simulated machine: start to a shown
# main window, a 512-entry scan list filling the scan-list view, and the data
# view's table over 1,000,000 scans of 8 channels.
if(TARGET quendo_explorer_wiring)
  quendo_add_bench(explorer_bench SOURCES explorer_bench.cpp
    LIBS quendo_explorer_app quendo_explorer_wiring quendo_explorer_views vorq_private_machine kernel registry sim)
  target_include_directories(explorer_bench PRIVATE ${PROJECT_SOURCE_DIR}/model/include)
  target_compile_definitions(explorer_bench PRIVATE "QVN_REGSVR=\"$<TARGET_FILE:qvnregsvr>\"")
  add_dependencies(explorer_bench qvnregsvr Quendo drv_ostrne2k drv_pelmr2k)
endif()
