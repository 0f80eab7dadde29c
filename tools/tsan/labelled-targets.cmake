# Prints the build targets that the tests carrying any of LABELS run, on one
# line, so that the ThreadSanitizer build makes only those: a test program is
# named after its target, and its libraries and helpers (the programs a
# process test starts) come as its dependencies. It reads the configured (not
# yet built) tree's CTestTestfile.cmake files.
# Usage: cmake -DBUILD_DIR=build/tsan -DLABELS="board;ward" -P labelled-targets.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED LABELS)
  message(FATAL_ERROR "LABELS names no label")
endif()
file(REAL_PATH "${BUILD_DIR}" build_dir)
set(programs) # test name -> program, as "name|program"
set(labelled) # names of the tests that carry one of LABELS

# The commands a CTestTestfile.cmake is written in.
macro(add_test name program)
  list(APPEND programs "${name}|${program}")
endmacro()
function(set_tests_properties)
  # Each argument on its own: a property's value may itself be a list.
  set(names)
  set(i 0)
  while(i LESS ARGC AND NOT "${ARGV${i}}" STREQUAL "PROPERTIES")
    list(APPEND names "${ARGV${i}}")
    math(EXPR i "${i} + 1")
  endwhile()
  while(i LESS ARGC)
    if("${ARGV${i}}" STREQUAL "LABELS")
      math(EXPR i "${i} + 1")
      foreach(label ${LABELS})
        if(label IN_LIST ARGV${i})
          list(APPEND labelled ${names})
          set(labelled "${labelled}" PARENT_SCOPE)
          break()
        endif()
      endforeach()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
endfunction()
macro(subdirs)
  foreach(_sub ${ARGN})
    list(APPEND pending "${_dir}/${_sub}")
  endforeach()
endmacro()

set(pending "${build_dir}")
while(pending)
  list(POP_FRONT pending _dir)
  if(EXISTS "${_dir}/CTestTestfile.cmake")
    include("${_dir}/CTestTestfile.cmake")
  endif()
endwhile()

set(targets)
foreach(entry ${programs})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 program)
  # A script of the source tree is not built; a program of the build is.
  cmake_path(IS_PREFIX build_dir "${program}" built)
  if(name IN_LIST labelled AND built)
    get_filename_component(target "${program}" NAME)
    list(APPEND targets ${target})
  endif()
endforeach()
list(REMOVE_DUPLICATES targets)
if(NOT targets)
  message(FATAL_ERROR "no test labelled ${LABELS} in ${BUILD_DIR} runs a program of the build")
endif()
list(JOIN targets " " line)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
