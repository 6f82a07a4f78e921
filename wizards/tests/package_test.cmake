# Installs the build into a fresh prefix, then builds against it as outside
# projects do: a small client of the package, and a project the installed
# wizard host generates into an empty folder.
#   -DBUILD_DIR=... -DWORK=... -DCONSUMER_SOURCE=... -DSANITIZE=ON|OFF
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/projects)
set(prefix ${WORK}/prefix)
set(flags "")
if(SANITIZE)
  set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file lib/libQuendo.so lib/libcom.so lib/libvorq.so lib/libkernel.so lib/libsim.so lib/libdrv_ostrne2k.so
             lib/Gorvath.awx lib/Pinnoch.awx bin/qvnwiz bin/qvnregsvr include/quendo/system.h include/com/com_ptr.h
             include/vorq/vorq.h lib/cmake/Quendo/QuendoConfig.cmake lib/cmake/Quendo/QuendoConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the prefix lacks ${file}")
  endif()
endforeach()
if(EXISTS ${prefix}/include/com/testing)
  message(FATAL_ERROR "test helpers were installed")
endif()

# The small client: builds, finds its libraries through their RUNPATHs, and
# creates the system object from the installed server.
run("configure the client" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run("build the client" ${CMAKE_COMMAND} --build ${WORK}/consumer)
set(registry VORQ_REGISTRY=${WORK}/registry.db)
run("register the server" ${CMAKE_COMMAND} -E env ${registry} ${prefix}/bin/qvnregsvr)
run("run the client" ${CMAKE_COMMAND} -E env ${registry} ${WORK}/consumer/quendo_consumer)
if(NOT last_output MATCHES "Quendo 1\\.1\\.0\\.4")
  message(FATAL_ERROR "unexpected client output: ${last_output}")
endif()

# A generated project, configured and built against the prefix alone.
run("the wizard host" ${prefix}/bin/qvnwiz Gorvath Spectrum ${WORK}/projects)
run("configure the generated project" ${CMAKE_COMMAND} -S ${WORK}/projects/Spectrum -B ${WORK}/spectrum-build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run("build the generated project" ${CMAKE_COMMAND} --build ${WORK}/spectrum-build)
if(NOT EXISTS ${WORK}/spectrum-build/Spectrum)
  message(FATAL_ERROR "the generated project built no program")
endif()
file(REMOVE_RECURSE ${WORK})
