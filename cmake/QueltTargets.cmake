# Helpers that keep every module built the same way.
#
# Engine code is compiled into OBJECT libraries so that self-registering code (type records,
# runtime initialisers, module registrations, the replaced operator new) is never dropped by the
# linker: the player and the test runners link the objects themselves, not an archive.

# Tests ask for impossible amounts of memory on purpose: the sanitizer's allocator must answer
# null as the C library does instead of stopping the process.
set(QUELT_TEST_ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1")

# quelt_module(NAME SOURCES... [DEPENDS modules...] [LIBS libraries...])
function(quelt_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  quelt_project_warnings(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
endfunction()

# quelt_module_tests(RUNNER SOURCES...): adds a module's test sources to the object library of a
# layer's test runner, so that each layer links one test executable.
function(quelt_module_tests runner)
  if(NOT QUELT_BUILD_TESTS)
    return()
  endif()
  if(NOT TARGET ${runner}Objects)
    add_library(${runner}Objects OBJECT)
    target_link_libraries(${runner}Objects PUBLIC GTest::gtest GTest::gmock)
    quelt_project_warnings(${runner}Objects)
  endif()
  target_sources(${runner}Objects PRIVATE ${ARGN})
endfunction()

# quelt_test_runner(RUNNER MODULES...): links a layer's test objects with the test main (which
# starts the engine core as a real process does) and the engine modules they test, and registers
# every test case with ctest.
function(quelt_test_runner runner)
  if(NOT QUELT_BUILD_TESTS)
    return()
  endif()
  add_executable(${runner} ${PROJECT_SOURCE_DIR}/Tests/TestMain.cpp)
  quelt_project_warnings(${runner})
  target_link_libraries(${runner} PRIVATE ${runner}Objects ${ARGN})
  target_link_libraries(${runner}Objects PUBLIC ${ARGN})
  gtest_discover_tests(${runner} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${QUELT_TEST_ENVIRONMENT}")
endfunction()

# quelt_benchmark(NAME SOURCES... MODULES...): a Google Benchmark program.
function(quelt_benchmark name)
  if(NOT QUELT_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;MODULES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quelt_project_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_MODULES} benchmark::benchmark)
endfunction()

# quelt_folder(MODULE RUNNER [TEST_LIBS libraries...]): adds a folder's sources (*.cpp) to a
# module, its Tests/*.cpp to the layer's test runner and its Benchmarks/*.cpp to one benchmark
# program named after the folder. The lists are globbed with CONFIGURE_DEPENDS so that a new file
# is picked up by the next build.
function(quelt_folder module runner)
  cmake_parse_arguments(ARG "" "" "TEST_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/Tests/*.cpp)
  file(GLOB benchmarks CONFIGURE_DEPENDS ${dir}/Benchmarks/*.cpp)
  if(sources)
    target_sources(${module} PRIVATE ${sources})
  endif()
  if(tests AND QUELT_BUILD_TESTS)
    quelt_module_tests(${runner} ${tests})
    if(ARG_TEST_LIBS)
      target_link_libraries(${runner}Objects PUBLIC ${ARG_TEST_LIBS})
    endif()
  endif()
  if(benchmarks)
    get_filename_component(folder ${dir} NAME)
    quelt_benchmark(${folder}Benchmarks SOURCES ${benchmarks} MODULES ${module} ${ARG_TEST_LIBS})
  endif()
endfunction()

# quelt_globbed_module(NAME RUNNER DEPENDS modules...): a module made of the current folder's
# *.cpp, its Tests/*.cpp run by RUNNER and its Benchmarks/*.cpp in one program NAMEBenchmarks
# (NAME without its "Quelt" prefix). Nothing is made while the folder has no sources yet.
function(quelt_globbed_module name runner)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/Tests/*.cpp)
  file(GLOB benchmarks CONFIGURE_DEPENDS ${dir}/Benchmarks/*.cpp)
  if(NOT sources)
    return()
  endif()
  quelt_module(${name} SOURCES ${sources} DEPENDS ${ARG_DEPENDS})
  if(tests)
    quelt_module_tests(${runner} ${tests})
    quelt_test_runner(${runner} ${name} ${ARG_DEPENDS})
  endif()
  if(benchmarks)
    string(REGEX REPLACE "^Quelt" "" shortName ${name})
    quelt_benchmark(${shortName}Benchmarks SOURCES ${benchmarks} MODULES ${name} ${ARG_DEPENDS})
  endif()
endfunction()
