# What the install tests' scripts (run with -P) share. They are given
#   -DBUILD_DIR=... -DWORK=... -DSANITIZE=ON|OFF -DCXX=<compiler> -DLAUNCHER=<its launcher, or empty>
# and, as each needs them, -DCONSUMER_SOURCE=... -DPROBE_DIR=... -DARTIFACTS=...
# -DLSAN_SUPPRESSIONS=<the leak sanitizer's suppressions for the started programs>

# Runs a command; a failure ends the script with its output. The command's
# standard output is left in `last_output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Sets `flags`: what a project built against the package adds to match a
# sanitized build, and `configure_extra`: the build's compiler and launcher
# (a warm compiler cache keeps the outside projects' builds short).
macro(build_like_the_build)
  set(flags "")
  if(SANITIZE)
    set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
  endif()
  set(configure_extra -DCMAKE_CXX_COMPILER=${CXX})
  if(LAUNCHER)
    list(APPEND configure_extra -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
  endif()
endmacro()

# Installs the build into a fresh prefix, ${WORK}/prefix (WORK is emptied
# first), and fails unless each of the files named (relative to the prefix)
# is there. Sets `prefix`, and `flags` and `configure_extra` as
# build_like_the_build does.
macro(install_fresh_prefix)
  file(REMOVE_RECURSE ${WORK})
  set(prefix ${WORK}/prefix)
  build_like_the_build()
  run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(file ${ARGN})
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "the prefix lacks ${file}")
    endif()
  endforeach()
endmacro()

# Sets `out` to the environment of a program a package test starts: HOME,
# the XDG folders, the registry and the temporary folder of its own in
# ${WORK}/private (the runtime folder mode 0700), on the offscreen platform,
# so that it neither reads nor leaves anything of the user's. `private` names
# the folder in the caller's scope.
macro(private_environment out)
  set(private ${WORK}/private)
  file(MAKE_DIRECTORY ${private}/home ${private}/config ${private}/data ${private}/cache ${private}/runtime
       ${private}/tmp)
  file(CHMOD ${private}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out} VORQ_REGISTRY=${private}/registry.db HOME=${private}/home XDG_CONFIG_HOME=${private}/config
      XDG_DATA_HOME=${private}/data XDG_CACHE_HOME=${private}/cache XDG_RUNTIME_DIR=${private}/runtime
      TMPDIR=${private}/tmp QT_QPA_PLATFORM=offscreen)
endmacro()

# Generates the projects of both code wizards with ${prefix}/bin/qvnwiz (an
# installed prefix and the build folder lay out alike), configures each with
# -DCMAKE_PREFIX_PATH=${prefix} as its CMakeLists says, builds it, and starts
# its program on private state and the offscreen platform. The window probe
# (PROBE_DIR: the folder holding generic/) sees the dialog shown, saves its
# picture in ARTIFACTS as <picture stem>_<root>.png and closes it; the
# program must end with success, the leak sanitizer letting pass what
# LSAN_SUPPRESSIONS names. Extra configure arguments (the compiler and its
# launcher) come in `configure_extra`.
function(build_and_start_wizard_projects prefix picture_stem)
  file(MAKE_DIRECTORY ${ARTIFACTS})
  private_environment(environment)
  run("register the servers" ${CMAKE_COMMAND} -E env ${environment} ${prefix}/bin/qvnregsvr)
  foreach(wizard_root IN ITEMS Gorvath:Spectrum Pinnoch:Glimmer)
    string(REPLACE ":" ";" pair ${wizard_root})
    list(GET pair 0 wizard)
    list(GET pair 1 root)
    run("the ${wizard} wizard" ${prefix}/bin/qvnwiz ${wizard} ${root} ${WORK}/projects)
    run("configure ${root}" ${CMAKE_COMMAND} -S ${WORK}/projects/${root} -B ${WORK}/projects/${root}/build -G Ninja
        -DCMAKE_PREFIX_PATH=${prefix} ${flags} ${configure_extra})
    run("build ${root}" ${CMAKE_COMMAND} --build ${WORK}/projects/${root}/build --parallel 2)
    set(picture ${ARTIFACTS}/${picture_stem}_${root}.png)
    file(REMOVE ${picture} ${private}/probe.txt)
    set(leak_options "$ENV{LSAN_OPTIONS}")
    if(LSAN_SUPPRESSIONS)
      if(leak_options)
        string(APPEND leak_options ":")
      endif()
      string(APPEND leak_options "suppressions=${LSAN_SUPPRESSIONS}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} QT_PLUGIN_PATH=${PROBE_DIR}
                      QT_QPA_GENERIC_PLUGINS=quendo_window_probe QUENDO_PROBE_REPORT=${private}/probe.txt
                      QUENDO_PROBE_PICTURE=${picture} "LSAN_OPTIONS=${leak_options}"
                      ${WORK}/projects/${root}/build/${root}
                    WORKING_DIRECTORY ${private}/home TIMEOUT 120
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(shown "")
    if(EXISTS ${private}/probe.txt)
      file(READ ${private}/probe.txt shown)
    endif()
    if(NOT rc EQUAL 0 OR NOT shown MATCHES "shown: " OR NOT EXISTS ${picture})
      message(FATAL_ERROR "${root} did not show its dialog and end with success (${rc}; probe: ${shown}):\n${out}\n${err}")
    endif()
  endforeach()
endfunction()
