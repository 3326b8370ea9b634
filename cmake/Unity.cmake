# Batched compilation (a unity build): a target of several C or C++ sources
# compiles them in batches of up to sixteen, each batch one compiler run. Most of
# a source's compile time goes to what it shares with its neighbours (the JSON
# library's templates for the shell's value, GoogleTest, GTK's headers), and a
# batch pays for that once. The files stay one per purpose, and their helpers
# live in anonymous namespaces with names of their own. scripts/lint.sh checks
# each source on its own (its compile database lists every member of a batch
# apart), so a source that leans on a neighbour's includes still fails there.
#
# A target with a single source is left alone: batching gains nothing there,
# and GCC reads a batched source as a header (it warns about types of an
# anonymous namespace in a class, -Wsubobject-linkage, which is a fault only in
# a real header).
#
# TALLYVINE_UNITY=OFF (an option of the top-level CMakeLists.txt) compiles
# every source alone. Targets that choose their own batches (src/shell groups
# its facilities and its backend) keep them.

function(tv_unity_builds)
  if(NOT TALLYVINE_UNITY)
    return()
  endif()
  _tv_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(mode ${t} UNITY_BUILD_MODE)
    if(mode STREQUAL "GROUP")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    set(count 0)
    foreach(s ${sources})
      if(s MATCHES "\\.(c|cpp|cc|cxx)$")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count GREATER 1)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
  endforeach()
endfunction()
