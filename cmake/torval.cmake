# torval_module(<folder> [DEPS <targets>...])
# One static library per source folder, named torval_<folder with / as _>, built from the
# folder's own .cpp files (not its subfolders). Headers are included as "<folder>/<file>.h".
function(torval_module folder)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "torval_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# torval_tests(<folder> [QT] [LIBS <targets>...])
# One test executable per tests/<folder>, from its .cpp files, registered with CTest.
# Tests run with the source tree's tests/data as TORVAL_TEST_DATA. QT: widget tests, with a
# main that makes the QApplication, run under the offscreen platform.
function(torval_tests folder)
  cmake_parse_arguments(T "QT" "" "LIBS" ${ARGN})
  string(REPLACE "/" "_" name "test_${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set(properties ENVIRONMENT "TORVAL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(T_QT)
    target_link_libraries(${name} PRIVATE ${T_LIBS} torval_testsupport torval_qt_test_main)
    # Qt's compile flags differ from the shared header set's, so these programs parse their own.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector>)
    # Set as a change of the environment: a second ENVIRONMENT entry would not survive test
    # discovery.
    list(APPEND properties ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} torval_testsupport GTest::gtest_main)
    target_precompile_headers(${name} REUSE_FROM torval_test_pch)
  endif()
  # The widget tests and the engine's whole runs are the longest: CTest starts them first, so that
  # none of them is left running alone at the end of a parallel run.
  if(T_QT OR folder STREQUAL "engine/run" OR folder STREQUAL "workbench")
    list(APPEND properties COST 100)
  endif()
  # GCC 12 at -O2 reports out-of-bounds copies inside std::string that cannot happen (a known
  # false positive of inlined basic_string code); the tests build many such strings.
  target_compile_options(${name} PRIVATE -Wno-array-bounds $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow>)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()
