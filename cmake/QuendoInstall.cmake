# Install rules and the CMake package of the model.
#
# Layout of a prefix:
#   lib/      the shared libraries, the COM servers libQuendo and
#             libQuendoServer, the configuration applet's library, the driver
#             modules (the host loads them from beside libkernel) and the
#             code wizards with their host
#   bin/      the programs: the explorer, the applet's launcher, the
#             remote-device server and its tray launcher, the grid demo, the
#             sample programs, the wizard host and the registration program
#   include/  the client API: quendo/, com/, wintypes/, vorq/
#   lib/cmake/Quendo/  the package configuration
# Every library finds its neighbours through $ORIGIN and every program the
# libraries through $ORIGIN/../lib, so a prefix can move. The build folder is
# a prefix of its own for outside projects: its package configuration
# (lib/cmake/Quendo) names the libraries in bin/ and the headers in the
# source tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUENDO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quendo")

# Libraries of the road and the modules they load, each only when built here.
set(_quendo_libraries ownership com registry kernel vmm sim vorq Quendo QuendoServer vorq_cpl)
set(_quendo_modules drv_ostrne2k drv_pelmr2k drv_trmlux drv_pelmr drv_kelthn drv_ostrne drv_vyxpcc drv_vyxalo
    drv_vyxpcc_vxd drv_vyxalo_vxd
    drv_vyxseek drv_vyx2k0 drv_vyx2k1 drv_vyx2k2 drv_vyx2k3 drv_trmlux0 drv_trmlux1 drv_trmlux2 drv_trmlux3
    drv_pelmr2k0 drv_pelmr2k1 drv_pelmr2k2 drv_pelmr2k3
    drv_pelmr0 drv_pelmr1 drv_pelmr2 drv_pelmr3 drv_kelthn0 drv_kelthn1 drv_kelthn2 drv_kelthn3
    drv_ostrne0 drv_ostrne1 drv_ostrne2 drv_ostrne3)

foreach(_target IN LISTS _quendo_libraries _quendo_modules)
  if(TARGET ${_target})
    set_target_properties(${_target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${_target}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

# The client API headers; the test-only helpers of mini-COM stay out. vorq.h
# declares the conversions libvorq exports through vorq/conversions.h.
set(_quendo_header_dirs
  ${PROJECT_SOURCE_DIR}/model/include ${PROJECT_SOURCE_DIR}/platform/com/include
  ${PROJECT_SOURCE_DIR}/platform/wintypes/include ${PROJECT_SOURCE_DIR}/vorq/api/include
  ${PROJECT_SOURCE_DIR}/vorq/conversions/include)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/model/include/quendo
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/com/include/com
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel FILES_MATCHING PATTERN "*.h" PATTERN "testing" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/wintypes/include/wintypes
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)
foreach(_vorq_headers IN ITEMS api conversions)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/vorq/${_vorq_headers}/include/vorq
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel FILES_MATCHING PATTERN "*.h")
endforeach()

# The code wizards, their host library and program.
foreach(_target IN ITEMS Gorvath Pinnoch qvnwizhost)
  if(TARGET ${_target})
    set_target_properties(${_target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${_target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  endif()
endforeach()
# The programs; each one's data (pictures, templates) is built into it, and
# the modules it loads by name are looked for in the prefix's lib/.
foreach(_target IN ITEMS qvnwiz qvnregsvr quendo-reg brisel brisel_sample vorqcfg quendo-server tivorne
                         lumetra_grid_demo FetchData PeekData)
  if(TARGET ${_target})
    set_target_properties(${_target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${_target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

# The package: imported targets written from the file names above, since
# the build targets carry source-tree include paths.
set(QUENDO_HAS_VORQ OFF)
if(TARGET vorq)
  set(QUENDO_HAS_VORQ ON)
endif()
set(QUENDO_HAS_GRID OFF)
if(TARGET lumetra_grid)
  set(QUENDO_HAS_GRID ON)
endif()
# Installed, the configuration's paths are relative to the prefix.
set(QUENDO_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR})
set(QUENDO_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
set(QUENDO_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
set(QUENDO_MORE_INCLUDE_DIRS "")
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/QuendoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/QuendoConfig.cmake
  INSTALL_DESTINATION ${QUENDO_INSTALL_CMAKEDIR}
  PATH_VARS QUENDO_INCLUDE_DIR QUENDO_LIBRARY_DIR QUENDO_PROGRAM_DIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/QuendoConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/QuendoConfig.cmake
  ${PROJECT_BINARY_DIR}/package/QuendoConfigVersion.cmake
  DESTINATION ${QUENDO_INSTALL_CMAKEDIR} COMPONENT devel)

# The build folder as a prefix (-DCMAKE_PREFIX_PATH=<build>): the libraries
# and programs where the build leaves them, the headers where they stand.
set(QUENDO_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/model/include)
set(QUENDO_LIBRARY_DIR ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(QUENDO_PROGRAM_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(QUENDO_MORE_INCLUDE_DIRS ${_quendo_header_dirs})
if(QUENDO_HAS_GRID)
  list(APPEND QUENDO_MORE_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/grid/include)
endif()
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/QuendoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/${QUENDO_INSTALL_CMAKEDIR}/QuendoConfig.cmake
  INSTALL_DESTINATION ${QUENDO_INSTALL_CMAKEDIR}
  INSTALL_PREFIX ${PROJECT_BINARY_DIR}
  PATH_VARS QUENDO_INCLUDE_DIR QUENDO_LIBRARY_DIR QUENDO_PROGRAM_DIR)
configure_file(${PROJECT_BINARY_DIR}/package/QuendoConfigVersion.cmake
  ${PROJECT_BINARY_DIR}/${QUENDO_INSTALL_CMAKEDIR}/QuendoConfigVersion.cmake COPYONLY)
