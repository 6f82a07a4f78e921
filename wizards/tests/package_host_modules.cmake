# What the installed package's driver host must find: every module its
# module table names sits in the prefix's lib folder (the host loads them
# from beside libkernel), and a client of the prefix reads through the VxD
# builds of the 9x personality as well.

# Fails unless every module file of the host's table is in ${prefix}/lib.
function(check_host_modules_installed prefix source_dir)
  file(READ ${source_dir}/platform/kernel/src/driver_modules.cpp table)
  # The table's rows: DRIVER_MODULE and NT_DRIVER_MODULE name the file
  # lib<target>.so, VXD_MODULE lib<target>_vxd.so.
  string(REGEX MATCHALL "(NT_|VXD_)?DRIVER_MODULE\\(\"[A-Za-z0-9]+\", \"drv_[a-z0-9_]+\"\\)" rows "${table}")
  string(REGEX MATCHALL "VXD_MODULE\\(\"[A-Za-z0-9]+\", \"drv_[a-z0-9_]+\"\\)" vxd_rows "${table}")
  list(LENGTH rows count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no module rows found in the host's module table")
  endif()
  set(missing "")
  foreach(row IN LISTS rows vxd_rows)
    string(REGEX REPLACE ".*\"(drv_[a-z0-9_]+)\"\\)" "\\1" target "${row}")
    if(row MATCHES "^VXD_MODULE")
      set(file lib${target}_vxd.so)
    else()
      set(file lib${target}.so)
    endif()
    if(NOT EXISTS ${prefix}/lib/${file})
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "the prefix lacks the driver modules: ${missing}")
  endif()
endfunction()

# The installed client once more, on a 9x system: the older Pelmora unit is
# then reached through its VxD of slot 2 (PELMR2 on LPT3), and reads the same
# levels.
function(read_on_9x_from_installed_client client environment)
  run("run the client on 9x" ${CMAKE_COMMAND} -E env ${environment} QUENDO_OS_FAMILY=9x ${client})
  foreach(expected "fetched 100 scans" "first scan: 2\\.50008 2\\.53914")
    if(NOT last_output MATCHES "${expected}")
      message(FATAL_ERROR "the client's output on 9x lacks \"${expected}\":\n${last_output}")
    endif()
  endforeach()
endfunction()
