# Installs the build into a fresh prefix, then builds against it as outside
# projects do: a small client of the package, and the projects the installed
# wizard host generates into an empty folder, whose programs then start.
#   -DBUILD_DIR=... -DWORK=... -DCONSUMER_SOURCE=... -DPROBE_DIR=... -DARTIFACTS=... -DSANITIZE=ON|OFF
#   -DCXX=... -DLAUNCHER=...
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuendoPackageTest.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/package_host_modules.cmake)

install_fresh_prefix(lib/libQuendo.so lib/libcom.so lib/libvorq.so lib/libkernel.so lib/libsim.so lib/libdrv_ostrne2k.so
                     lib/Gorvath.awx lib/Pinnoch.awx bin/qvnwiz bin/qvnregsvr include/quendo/system.h
                     include/com/com_ptr.h include/vorq/vorq.h lib/cmake/Quendo/QuendoConfig.cmake
                     lib/cmake/Quendo/QuendoConfigVersion.cmake)
file(MAKE_DIRECTORY ${WORK}/projects)
if(EXISTS ${prefix}/include/com/testing)
  message(FATAL_ERROR "test helpers were installed")
endif()

# The small client: builds, finds its libraries through their RUNPATHs, and
# creates the system object from the installed server.
run("configure the client" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} ${flags} ${configure_extra})
run("build the client" ${CMAKE_COMMAND} --build ${WORK}/consumer)
# Its run: a registry and a runtime folder of its own (the parallel ports'
# locks live there), and the default machine without its network unit, so
# that it listens on no port a neighbouring test may want, and without the
# units the client does not use (it uses the first device of the store, the
# older Pelmora unit on the third parallel port).
file(MAKE_DIRECTORY ${WORK}/runtime)
file(WRITE ${WORK}/machine.xml [=[<machine name="package-test">
  <parallelPort base="0x378" irq="7" dma="3" epp="true" ecp="true">
    <unit kind="pelmora2000" serial="20002"/>
  </parallelPort>
  <parallelPort base="0x278" irq="5" epp="true" ecp="true"/>
  <parallelPort base="0x3BC" irq="12" epp="true" ecp="true">
    <unit kind="pelmora" deviceType="3"/>
  </parallelPort>
  <device kind="ostrane2000" bus="0" slot="5" serial="20001"/>
</machine>
]=])
private_environment(environment)
list(APPEND environment QUENDO_MACHINE=${WORK}/machine.xml)
run("register the server" ${CMAKE_COMMAND} -E env ${environment} ${prefix}/bin/qvnregsvr)
run("run the client" ${CMAKE_COMMAND} -E env ${environment} ${WORK}/consumer/quendo_consumer)
# Channels 0 and 1 of the unit at their simulated levels 0x4000 and 0x4100,
# signed words on -5..5 V.
foreach(expected "Quendo 1\\.1\\.0\\.4" "fetched 100 scans" "first scan: 2\\.50008 2\\.53914")
  if(NOT last_output MATCHES "${expected}")
    message(FATAL_ERROR "the client's output lacks \"${expected}\":\n${last_output}")
  endif()
endforeach()
check_host_modules_installed(${prefix} ${CMAKE_CURRENT_LIST_DIR}/../..)
read_on_9x_from_installed_client(${WORK}/consumer/quendo_consumer "${environment}")

# Both wizards' projects, configured and built against the prefix alone, and
# their programs started.
build_and_start_wizard_projects(${prefix} prefix_wizard)
file(REMOVE_RECURSE ${WORK})
