# Installs the build into a fresh prefix, then builds and runs a small Qt
# program against it that finds the grid widget through find_package(Quendo).
#   -DBUILD_DIR=... -DWORK=... -DCONSUMER_SOURCE=... -DSANITIZE=ON|OFF
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(flags "")
if(SANITIZE)
  set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file lib/liblumetra_grid.so lib/libscanlist_util.so lib/libui.so include/grid/grid_control.h
             include/grid/spreadsheet.h lib/qt6/plugins/designer/liblumetra_designer.so)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the prefix lacks ${file}")
  endif()
endforeach()
if(EXISTS ${prefix}/include/grid/testing)
  message(FATAL_ERROR "test doubles were installed")
endif()

run("configure the widget's client" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run("build the widget's client" ${CMAKE_COMMAND} --build ${WORK}/consumer)
run("run the widget's client" ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK}/consumer/lumetra_consumer)
if(NOT last_output MATCHES "rows 33, tree \"Simulated Acquisition Object \\(NOT REAL\\)\"")
  message(FATAL_ERROR "the client's output is not the sample's:\n${last_output}")
endif()
file(REMOVE_RECURSE ${WORK})
