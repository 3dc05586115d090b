# Test sources include each other as "tests/ui/x_screen.h" or "support/temp_folder.h":
# the tests folder, and a folder holding a link to it, stand in for the source root,
# which would put every folder's headers in reach of every test.
set(TELLARO_TEST_TREE ${PROJECT_BINARY_DIR}/test_tree)
file(MAKE_DIRECTORY ${TELLARO_TEST_TREE})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${TELLARO_TEST_TREE}/tests SYMBOLIC)
add_library(tellaro_test_tree INTERFACE)
target_include_directories(tellaro_test_tree INTERFACE ${TELLARO_TEST_TREE} ${PROJECT_SOURCE_DIR}/tests)

# Tests carrying a label are also built by the target tests_<label>, so that a
# build for one kind of run (e.g. ThreadSanitizer) builds only what it runs.
function(tellaro_test_label name label)
  if(NOT TARGET tests_${label})
    add_custom_target(tests_${label})
  endif()
  add_dependencies(tests_${label} ${name})
endfunction()

# tellaro_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABEL label])
# Without LABEL a test takes the folder's TELLARO_TEST_LABEL, if it sets one.
function(tellaro_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL ${TELLARO_TEST_LABEL})
  endif()
  add_executable(${name} ${T_SOURCES})
  tellaro_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tellaro_test_tree GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TELLARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TELLARO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties TIMEOUT 300)
  if(T_LABEL)
    list(APPEND properties LABELS ${T_LABEL})
    tellaro_test_label(${name} ${T_LABEL})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
