# jot_library(NAME folder LIBS ...): a static library of every .cpp in the folder.
function(jot_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# jot_test(NAME LIBS ... [LABELS ...] [X11] [WIDGETS]): one GoogleTest executable of
# every .cpp in the current folder. X11 tests run under xvfb-run; the others on
# Qt's offscreen platform.
function(jot_test name)
  cmake_parse_arguments(ARG "X11" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(NOT ";${ARG_LIBS};" MATCHES ";jot_test_main;")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    JOT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    JOT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(JOT_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${JOT_UNITY_BATCH})
    # A batch includes the test files as headers; their fixtures in anonymous
    # namespaces are still one file's own.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Without JOT_CORE_TESTS the window-free suites are left to the sanitizer build, which
  # runs every one of them; a suite that also tests the program's own parts stays.
  if(NOT JOT_CORE_TESTS AND "core" IN_LIST ARG_LABELS AND NOT ";${ARG_LIBS};" MATCHES ";jot_app;")
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if(ARG_X11)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/xvfb-test.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# jot_bench(NAME LIBS ...): one Google Benchmark executable per source file in bench/.
function(jot_bench name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
