# The applet's device inventory offscreen with 32 devices of each family in
# the store.
if(TARGET applet_gui)
  quendo_add_bench(applet_inventory_bench SOURCES applet_inventory_bench.cpp
    LIBS applet_gui registry quendo_test_support)
  target_include_directories(applet_inventory_bench PRIVATE ${PROJECT_SOURCE_DIR}/applet/gui)
endif()
