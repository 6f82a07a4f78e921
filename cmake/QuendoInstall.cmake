# Install rules and the CMake package of the model.
#
# Layout of a prefix:
#   lib/      the shared libraries, the COM server libQuendo, the driver
#             modules (the host loads them from beside libkernel) and the
#             code wizards with their host
#   bin/      the wizard host program
#   include/  the client API: quendo/, com/, wintypes/, vorq/
#   lib/cmake/Quendo/  the package configuration
# Every library finds its neighbours through $ORIGIN, so a prefix can move.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUENDO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quendo")

# Libraries of the road and the modules they load, each only when built here.
set(_quendo_libraries com registry kernel vmm sim vorq Quendo)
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

# The client API headers; the test-only helpers of mini-COM stay out.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/model/include/quendo
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/com/include/com
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel FILES_MATCHING PATTERN "*.h" PATTERN "testing" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/wintypes/include/wintypes
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)
# vorq.h declares the conversions libvorq exports through vorq/conversions.h.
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
foreach(_target IN ITEMS qvnwiz qvnregsvr)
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
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/QuendoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/QuendoConfig.cmake
  INSTALL_DESTINATION ${QUENDO_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/QuendoConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/QuendoConfig.cmake
  ${PROJECT_BINARY_DIR}/package/QuendoConfigVersion.cmake
  DESTINATION ${QUENDO_INSTALL_CMAKEDIR} COMPONENT devel)
