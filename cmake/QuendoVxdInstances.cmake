# quendo_add_vxd_instances(<stem> <VxD name> SOURCE <file> LIBS <targets...> [DEFINITIONS <defs...>])
# A 9x driver built four times, one module per instance digit: targets
# drv_<stem>0 to drv_<stem>3 for the VxDs <name>0 to <name>3, each compiled
# with its VXD_INSTANCE and VXD_NAME beside the given definitions.
function(quendo_add_vxd_instances stem name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS;DEFINITIONS" ${ARGN})
  foreach(instance RANGE 3)
    set(target drv_${stem}${instance})
    add_library(${target} MODULE ${ARG_SOURCE})
    target_compile_definitions(${target}
      PRIVATE ${ARG_DEFINITIONS} VXD_INSTANCE=${instance} VXD_NAME="${name}${instance}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    quendo_keep_loaded(${target})
  endforeach()
endfunction()
