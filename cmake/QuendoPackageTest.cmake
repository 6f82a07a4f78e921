# What the install tests' scripts (run with -P) share. They are given
#   -DBUILD_DIR=... -DWORK=... -DCONSUMER_SOURCE=... -DSANITIZE=ON|OFF

# Runs a command; a failure ends the script with its output. The command's
# standard output is left in `last_output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Installs the build into a fresh prefix, ${WORK}/prefix (WORK is emptied
# first), and fails unless each of the files named (relative to the prefix)
# is there. Sets `prefix`, and `flags`: what a build against the prefix adds
# to match a sanitized build.
macro(install_fresh_prefix)
  file(REMOVE_RECURSE ${WORK})
  set(prefix ${WORK}/prefix)
  set(flags "")
  if(SANITIZE)
    set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
  endif()
  run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(file ${ARGN})
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "the prefix lacks ${file}")
    endif()
  endforeach()
endmacro()
