include(GoogleTest)
set(CORVID_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(CORVID_SUBSYSTEMS "" CACHE INTERNAL "")

# corvid_subsystem(NAME DIR folder [DEPS subsystem...] [LINK target...] [EXCLUDE folder...])
# EXCLUDE leaves out sub-folders that are subsystems of their own (src/ui/i18n in src/ui).
function(corvid_subsystem name)
  cmake_parse_arguments(S "" "DIR" "DEPS;LINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${S_DIR}/*.cpp)
  foreach(folder ${S_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    # A subsystem not written yet still exists as a target so others may name it.
    add_library(corvid_${name} INTERFACE)
    foreach(dep ${S_DEPS})
      target_link_libraries(corvid_${name} INTERFACE corvid_${dep})
    endforeach()
    target_link_libraries(corvid_${name} INTERFACE ${S_LINK})
  else()
    add_library(corvid_${name} STATIC ${sources})
    target_include_directories(corvid_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(corvid_${name} PRIVATE ${CORVID_WARNINGS})
    foreach(dep ${S_DEPS})
      target_link_libraries(corvid_${name} PUBLIC corvid_${dep})
    endforeach()
    target_link_libraries(corvid_${name} PUBLIC ${S_LINK})
  endif()
  set(CORVID_SUBSYSTEMS ${CORVID_SUBSYSTEMS} corvid_${name} CACHE INTERNAL "")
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
