# kestrova_stage_layer(<layer> <folder>...): makes build/include/<layer>/ hold a link to each
# named source folder under the same relative path, and sets KESTROVA_<LAYER>_INCLUDE to it.
# A layer's sources then find `#include "runtime/x.hpp"` only for the folders it was given.
function(kestrova_stage_layer layer)
  set(root ${CMAKE_BINARY_DIR}/include/${layer})
  foreach(folder ${ARGN})
    if(NOT IS_SYMLINK ${root}/${folder})
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  string(TOUPPER ${layer} upper)
  set(KESTROVA_${upper}_INCLUDE ${root} PARENT_SCOPE)
endfunction()
