# quendo_keep_loaded(<target>...)
# Once loaded, the library stays loaded until the process ends (-z nodelete):
# dlclose of it, or of a module that brought it in, leaves it mapped.
#
# For the libraries whose state is the process's: mini-COM (apartments and the
# per-thread queues, used while threads exit), the driver host (its tables
# outlive static teardown so that drivers stop at exit; driver threads, DPCs
# and timers run its code), the simulated machine (its devices' threads, and
# the driver entry it registers with the host when it loads), and the driver
# modules (the host keeps their entries and their code may be on a thread's
# stack after the driver stopped). A client that loads a COM server by name
# and frees it again must not take these down with it: their process-lifetime
# objects would be lost with their pointers, and the host would keep entries
# into unmapped code. GCC builds kept them loaded only by accident (the unique
# symbols it emits for inline statics make glibc pin a library); Clang emits
# none, hence the explicit flag. What a client loads and frees by design (the model's COM
# server, the wizards, the hardware API library) stays unloadable.
function(quendo_keep_loaded)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE "LINKER:-z,nodelete")
  endforeach()
endfunction()
