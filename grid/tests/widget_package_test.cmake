# Installs the build into a fresh prefix, then builds and runs a small Qt
# program against it that finds the grid widget through find_package(Quendo).
#   -DBUILD_DIR=... -DWORK=... -DCONSUMER_SOURCE=... -DSANITIZE=ON|OFF
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuendoPackageTest.cmake)

install_fresh_prefix(lib/liblumetra_grid.so lib/libscanlist_util.so lib/libui.so include/grid/grid_control.h
                     include/grid/spreadsheet.h include/grid/properties/properties_dialog.h
                     lib/qt6/plugins/designer/liblumetra_designer.so)
if(EXISTS ${prefix}/include/grid/testing)
  message(FATAL_ERROR "test doubles were installed")
endif()

run("configure the widget's client" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run("build the widget's client" ${CMAKE_COMMAND} --build ${WORK}/consumer)
private_environment(environment)
run("run the widget's client" ${CMAKE_COMMAND} -E env ${environment} ${WORK}/consumer/lumetra_consumer)
if(NOT last_output MATCHES "rows 33, tree \"Simulated Acquisition Object \\(NOT REAL\\)\"")
  message(FATAL_ERROR "the client's output is not the sample's:\n${last_output}")
endif()

# The properties dialog from the installed library, opened by a program of its own.
run("run the dialog's client" ${CMAKE_COMMAND} -E env ${environment} ${WORK}/consumer/lumetra_properties_consumer)
if(NOT last_output MATCHES "\"Specific Properties\" tabs \"Channel\" \"Expansion\" \"Main Unit\"")
  message(FATAL_ERROR "the dialog's client did not show the dialog:\n${last_output}")
endif()
file(REMOVE_RECURSE ${WORK})
