include(GoogleTest)
set(CORVID_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(CORVID_WERROR)
  list(APPEND CORVID_WARNINGS -Werror)
endif()
set(CORVID_SUBSYSTEMS "" CACHE INTERNAL "")

# corvid_subsystem(NAME DIR folder [FLAT] [WHOLE_ARCHIVE] [DEPS subsystem...] [LINK target...]
#                  [EXCLUDE folder...])
# EXCLUDE leaves out sub-folders that are subsystems of their own (src/ui/i18n in src/ui).
# FLAT takes only the .cpp files at the top of the folder (its sub-folders are
# subsystems of their own). WHOLE_ARCHIVE links every object of the library into
# each program, for a library that registers itself with the ones below it and
# that nothing below may name.
# The DEPS are the layering: a file may include headers only of its own
# subsystem and of those its DEPS reach; cmake/CheckLayers.cmake fails the build
# otherwise.
function(corvid_subsystem name)
  cmake_parse_arguments(S "FLAT;WHOLE_ARCHIVE" "DIR" "DEPS;LINK;EXCLUDE" ${ARGN})
  if(S_FLAT)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${S_DIR}/*.cpp)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${S_DIR}/*.cpp)
  endif()
  foreach(folder ${S_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVID_LAYERS ${name})
  set_property(GLOBAL PROPERTY CORVID_LAYER_DIR_${name} ${S_DIR})
  set_property(GLOBAL PROPERTY CORVID_LAYER_FLAT_${name} ${S_FLAT})
  set_property(GLOBAL PROPERTY CORVID_LAYER_DEPS_${name} ${S_DEPS})
  set(lib corvid_${name})
  if(S_WHOLE_ARCHIVE AND sources)
    set(lib corvid_${name}_whole)
    add_library(corvid_${name} INTERFACE)
    target_link_libraries(corvid_${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endif()
  if(NOT sources)
    # A subsystem not written yet still exists as a target so others may name it.
    add_library(${lib} INTERFACE)
    foreach(dep ${S_DEPS})
      target_link_libraries(${lib} INTERFACE corvid_${dep})
    endforeach()
    target_link_libraries(${lib} INTERFACE ${S_LINK})
  else()
    add_library(${lib} STATIC ${sources})
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${lib} PRIVATE ${CORVID_WARNINGS})
    foreach(dep ${S_DEPS})
      target_link_libraries(${lib} PUBLIC corvid_${dep})
    endforeach()
    target_link_libraries(${lib} PUBLIC ${S_LINK})
  endif()
  set(CORVID_SUBSYSTEMS ${CORVID_SUBSYSTEMS} corvid_${name} CACHE INTERNAL "")
endfunction()

# After the last subsystem: a build step that fails when a file under src/
# includes a header of a subsystem its own does not depend on.
function(corvid_layer_check)
  get_property(layers GLOBAL PROPERTY CORVID_LAYERS)
  set(text "set(CORVID_LAYERS ${layers})\n")
  foreach(layer ${layers})
    foreach(what DIR FLAT DEPS)
      get_property(value GLOBAL PROPERTY CORVID_LAYER_${what}_${layer})
      string(APPEND text "set(CORVID_LAYER_${what}_${layer} ${value})\n")
    endforeach()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers.cmake CONTENT "${text}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layers.stamp
    COMMAND ${CMAKE_COMMAND} -DLAYERS=${CMAKE_BINARY_DIR}/layers.cmake -DROOT=${CMAKE_SOURCE_DIR}
            -DSTAMP=${CMAKE_BINARY_DIR}/layers.stamp -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${files} ${CMAKE_BINARY_DIR}/layers.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking includes against the subsystems' dependencies" VERBATIM)
  add_custom_target(corvid_layers ALL DEPENDS ${CMAKE_BINARY_DIR}/layers.stamp)
endfunction()

# corvid_test(NAME [DEPS subsystem...]): tests/<NAME>/*.cpp as one GoogleTest program.
function(corvid_test name)
  cmake_parse_arguments(T "" "" "DEPS;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${CORVID_WARNINGS})
  target_compile_definitions(test_${name} PRIVATE
    CORVID_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVID_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  foreach(dep ${T_DEPS})
    target_link_libraries(test_${name} PRIVATE corvid_${dep})
  endforeach()
  target_link_libraries(test_${name} PRIVATE ${T_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  # Programs that drive the corvid executable need it built first; a missing
  # program is a failure of those tests, never a skip.
  if(TARGET corvid)
    add_dependencies(test_${name} corvid)
  endif()
  # Every case is its own CTest test, so a failure shows by name in the
  # summary and `ctest -j` spreads the cases over the cores. The list is
  # read when ctest runs, so building stays as fast as before.
  gtest_discover_tests(test_${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 600)
endfunction()
