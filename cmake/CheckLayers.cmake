# cmake -DLAYERS=layers.cmake -DROOT=<tree> [-DSTAMP=file] -P CheckLayers.cmake
#
# Fails when a file of a subsystem includes a header of a subsystem that its
# own does not reach through its declared dependencies (corvid_subsystem DEPS):
# the include lines and the libraries' links must tell the same layering, or a
# lower layer silently grows a use of a higher one. A file belongs to the
# subsystem with the longest folder that holds it (src/ui/i18n before src/ui);
# a FLAT subsystem holds only the files at the top of its folder. Includes are
# relative to <tree>/src; those that name no file there (system headers) are
# not ours to check.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

# Every subsystem reaches itself and, transitively, what its DEPS reach.
foreach(layer ${CORVID_LAYERS})
  set(reach ${layer})
  set(todo ${CORVID_LAYER_DEPS_${layer}})
  while(todo)
    list(POP_FRONT todo dep)
    if(NOT dep IN_LIST reach)
      list(APPEND reach ${dep})
      list(APPEND todo ${CORVID_LAYER_DEPS_${dep}})
    endif()
  endwhile()
  set(REACH_${layer} ${reach})
endforeach()

# The subsystem that holds `path` (relative to <tree>), or "" for none.
function(owner_of path out)
  set(best "")
  set(best_length 0)
  foreach(layer ${CORVID_LAYERS})
    set(dir ${CORVID_LAYER_DIR_${layer}})
    string(LENGTH "${dir}" length)
    string(FIND "${path}" "${dir}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      if(CORVID_LAYER_FLAT_${layer})
        string(SUBSTRING "${path}" ${length} -1 rest)
        string(FIND "${rest}" "/" slash REVERSE)
        if(NOT slash EQUAL 0)
          continue()
        endif()
      endif()
      set(best ${layer})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
set(faults "")
foreach(file ${files})
  owner_of(${file} self)
  if(NOT self)
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${ROOT}/src/${header})
      continue()
    endif()
    owner_of(src/${header} other)
    if(other AND NOT other IN_LIST REACH_${self})
      string(APPEND faults "  ${file} includes \"${header}\": ${self} does not depend on ${other}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that break the subsystems' declared dependencies "
                      "(add the dependency in CMakeLists.txt, or move the code down a layer):\n${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
