# Small helpers shared by the folder CMakeLists.
# Sources are picked up by folder, so adding a file needs no CMake edit.

# zeph_library(<name> <folder>... [LINK <libs>...] [LAYERS <prefixes>...])
# LAYERS: the include prefixes the library's folders may use besides their
# own ("framework/", "suite/" ...); a wrong include fails the build.
function(zeph_library name)
  cmake_parse_arguments(Z "" "" "LINK;LAYERS" ${ARGN})
  set(srcs)
  foreach(dir ${Z_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// empty\n")
    list(APPEND srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Z_LINK})
  if(Z_LAYERS)
    file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(dirs)
    set(allow ${Z_LAYERS})
    foreach(dir ${Z_UNPARSED_ARGUMENTS})
      if(dir STREQUAL ".")
        list(APPEND dirs ${here})
      else()
        list(APPEND dirs ${here}/${dir})
      endif()
    endforeach()
    list(APPEND allow "${here}/")
    zeph_layer_check(${name} DIRS ${dirs} ALLOW ${allow})
  endif()
endfunction()

# zeph_layer_check(<target> DIRS <folders>... ALLOW <prefixes>...)
# Before the target builds, its folders' sources and headers are read, and
# an include of the project's own folders outside ALLOW fails the build
# (cmake/layers.cmake). Runs again when a file of the folders changes.
function(zeph_layer_check target)
  cmake_parse_arguments(Z "" "" "DIRS;ALLOW" ${ARGN})
  set(files)
  foreach(dir ${Z_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layers.stamp)
  string(REPLACE ";" "," dirs_arg "${Z_DIRS}")
  string(REPLACE ";" "," allow_arg "${Z_ALLOW}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNAME=${target} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=${dirs_arg}
            -DALLOW=${allow_arg} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/layers.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/layers.cmake
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${stamp})
endfunction()

# zeph_test(<name> <folder> [PER_TEST] [OWN_PCH] [LINK <libs>...] [LABELS <labels>...])
# One test program per folder of tests/, one CTest test per suite (PER_TEST:
# per test). The test programs share one precompiled GoogleTest header
# (OWN_PCH: the program makes its own).
function(zeph_test name dir)
  cmake_parse_arguments(Z "PER_TEST;OWN_PCH" "" "LINK;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Z_LINK} zeph_gtest_main GTest::gtest GTest::gmock)
  # GoogleTest's headers are most of what a test file compiles: parse them
  # once for all test programs. The headers are made by a target of their
  # own, which defines none of the test programs' macros (GCC refuses a
  # header made with a macro defined otherwise than where it is used).
  if(NOT TARGET zeph_test_pch)
    set(pch_src ${PROJECT_BINARY_DIR}/zeph_test_pch.cpp)
    file(WRITE ${pch_src} "// The test programs' precompiled headers.\n")
    add_library(zeph_test_pch OBJECT ${pch_src})
    target_link_libraries(zeph_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(zeph_test_pch PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>)
    if(ZEPH_SANITIZE)
      target_compile_options(zeph_test_pch PRIVATE -fno-sanitize=undefined)
    endif()
  endif()
  if(Z_OWN_PCH)
    # Its libraries define macros of their own (SDL's feature macros).
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>)
  else()
    target_precompile_headers(${name} REUSE_FROM zeph_test_pch)
  endif()
  # The code under test carries every sanitizer; the tests' own code carries
  # AddressSanitizer only. Undefined-behaviour checks of GoogleTest's macro
  # expansions cost a third of a clean build and guard no shipped code.
  if(ZEPH_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  target_compile_definitions(${name} PRIVATE
      ZEPH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ZEPH_BINARY_DIR="${PROJECT_BINARY_DIR}"
      ZEPH_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  # One CTest test per suite, or per test for long tests (whole programs) so
  # that they spread over the cores; listed when CTest starts
  # (cmake/gtest_suites.cmake). Parameterised cases are named by a name
  # generator: a CTest name is the gtest name.
  string(REGEX REPLACE "^test_" "" short ${name})
  set(per_test OFF)
  if(Z_PER_TEST)
    set(per_test ON)
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(EXE \"$<TARGET_FILE:${name}>\")
set(NAME \"${short}\")
set(WORKDIR \"${PROJECT_BINARY_DIR}\")
set(LABELS \"${Z_LABELS}\")
set(PER_TEST ${per_test})
include(\"${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
