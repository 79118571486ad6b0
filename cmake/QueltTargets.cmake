# Helpers that keep every module built the same way.
#
# Engine code is compiled into OBJECT libraries so that self-registering code (type records,
# runtime initialisers, module registrations, the replaced operator new) is never dropped by the
# linker: the player and the test runners link the objects themselves, not an archive.
#
# Every folder lists its sources the same way: quelt_folder() globs its *.cpp, Tests/*.cpp and
# Benchmarks/*.cpp. A layer declares its module with quelt_module(), its test objects with
# quelt_test_objects() and its runner with quelt_test_runner().

# Tests ask for impossible amounts of memory on purpose: the sanitizer's allocator must answer
# null as the C library does instead of stopping the process. Each runner runs in shards (ctest
# entries RUNNER.ShardN, each running every Kth test of the runner in one process): starting a
# process per test cost three times what the tests themselves take (the graphics drivers' loading
# and start-up above all), and shards still let ctest spread a runner over every core. The
# sanitizer builds look for leaks in each shard. The managed runtime's own allocations that live
# until the process ends are suppressed by name.
set(QUELT_TEST_ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0")
set(QUELT_WHOLE_RUN_ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/lsan-suppressions.txt")
# clang's runtime symbolizes its reports (and matches the suppressions by function) only through
# an external symbolizer it is pointed at.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND QUELT_SANITIZE)
  find_program(QUELT_SYMBOLIZER NAMES llvm-symbolizer-19 llvm-symbolizer PATHS /usr/lib/llvm-19/bin)
  if(QUELT_SYMBOLIZER)
    list(APPEND QUELT_TEST_ENVIRONMENT "ASAN_SYMBOLIZER_PATH=${QUELT_SYMBOLIZER}")
    list(APPEND QUELT_WHOLE_RUN_ENVIRONMENT "ASAN_SYMBOLIZER_PATH=${QUELT_SYMBOLIZER}")
  endif()
endif()

# A test that runs longer than its limit stops its shard with its name (the test main's watchdog,
# Tests/TestRunWatch.h) instead of holding up the whole run. The limit is set for a test of the
# normal build given four processors of a quiet machine; the sanitizer builds multiply it by their
# slowdown (measured on the heavy player and scene tests: about 3 for the address and
# undefined-behaviour checks at -O0, 5 under the thread sanitizer), and each run scales it once more
# by the processors it may use and by the machine's load, so a two-core or busy machine gives a test
# more time instead of failing it.
set(QUELT_TEST_BASE_TIMEOUT 60 CACHE STRING "Seconds one test of the normal build may run on four quiet processors")
if(QUELT_SANITIZE MATCHES "thread")
  set(QUELT_TEST_SLOWDOWN 5)
elseif(QUELT_SANITIZE)
  set(QUELT_TEST_SLOWDOWN 3)
else()
  set(QUELT_TEST_SLOWDOWN 1)
endif()
# What the runners' watch is given (QUELT_TEST_TIMEOUT in their environment), before its scaling.
math(EXPR QUELT_TEST_LIMIT "${QUELT_TEST_BASE_TIMEOUT} * ${QUELT_TEST_SLOWDOWN}")
# ctest's own limit on an entry, the last resort for a process whose watch cannot act, is fixed when
# the build is configured, so it is set as for a run on one processor: four times one test's limit
# for an entry that runs one program, and five times that for a runner's shard, which grows with the
# runner.
math(EXPR QUELT_ENTRY_TIMEOUT "${QUELT_TEST_LIMIT} * 4")
math(EXPR QUELT_WHOLE_RUN_TIMEOUT "${QUELT_ENTRY_TIMEOUT} * 5")
# A runner gets one shard per this many test files (at least one).
set(QUELT_TEST_SHARD_FILES 12 CACHE STRING "Test files of a runner per ctest shard")

# Test sources are compiled in batches of about this many files: most of a test file's compile time
# is the test framework's headers and macros, which a batch pays once. (Measured on 2 cores, clean:
# batches of about 4 engine and 8 test files took 186 s, 8 and 16 took 156 s, 16 and 32 took 146 s.
# Later, with 699 test files, g++ compiled the test batches in 509 processor-seconds at 16 files
# and in 439 at 32.)
set(QUELT_TEST_BATCH_SIZE 32 CACHE STRING "Test sources compiled together as one unit")

# Engine sources are compiled in smaller batches: they are cheaper one by one, and a change to one
# recompiles its whole batch. (g++ compiled the engine's batches in 345 processor-seconds at 8 files
# and in 289 at 16.)
set(QUELT_SOURCE_BATCH_SIZE 16 CACHE STRING "Engine sources compiled together as one unit")

# Helper programs and plug-ins the tests start or load all land here (see Tests/TestPaths.h).
set(QUELT_TEST_PROGRAM_DIR ${PROJECT_BINARY_DIR}/TestPrograms)
# The managed runtime's library, assemblies and core library as a game's data folder holds them;
# the games the tests and `make run` write link to these.
set(QUELT_MANAGED_RUNTIME_DIR ${QUELT_TEST_PROGRAM_DIR}/ManagedRuntime)

# quelt_module(NAME [DEPENDS modules...] [LIBS libraries...]): a module without sources yet; its
# folders add them with quelt_folder().
function(quelt_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  add_library(${name} OBJECT)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  quelt_project_warnings(${name})
  # Fuzz targets link modules (QueltToolchain.cmake): their sources feed libFuzzer's coverage.
  target_compile_options(${name} PRIVATE ${QUELT_FUZZ_COVERAGE})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
  # Objects of an object library reach only a target that links it directly, so a program built on
  # this module links every module below it too: remember them.
  set(modules ${name})
  foreach(dependency ${ARG_DEPENDS})
    get_target_property(below ${dependency} QUELT_MODULES)
    list(APPEND modules ${below})
  endforeach()
  list(REMOVE_DUPLICATES modules)
  set_target_properties(${name} PROPERTIES QUELT_MODULES "${modules}")
  # The shipped build compiles every module, whether the player links it or not (quelt_shipped_target).
  set_property(GLOBAL APPEND PROPERTY QUELT_ALL_MODULES ${name})
endfunction()

# quelt_test_objects(RUNNER): the object library that collects a layer's test sources, so that each
# layer links one test executable. Test objects are not optimised (-O0): the test framework's
# macros then compile in 60 % of the time -Og takes and 40 % of -O2's, and the engine code they test
# keeps the build's own optimisation. Most of the tree's compile time is test code, so this decides
# how long CI takes.
# In the address-sanitizer build test code is checked for memory faults only: the undefined-
# behaviour checks stay on every engine source, and leaving them off the test framework's macros
# halves the test objects' compile time once more.
function(quelt_test_objects runner)
  if(NOT QUELT_BUILD_TESTS)
    return()
  endif()
  add_library(${runner}Objects OBJECT)
  if(QUELT_SANITIZE MATCHES "thread")
    # A layer may have no Concurrency test: its test objects still need a source.
    set(placeholder ${PROJECT_BINARY_DIR}/Batches/${runner}Objects/NoConcurrencyTests.cpp)
    file(GENERATE OUTPUT ${placeholder} CONTENT "// Generated: this layer's test files declare no Concurrency test.\n")
    target_sources(${runner}Objects PRIVATE ${placeholder})
  endif()
  target_link_libraries(${runner}Objects PUBLIC GTest::gtest)
  target_include_directories(${runner}Objects PRIVATE ${PROJECT_SOURCE_DIR})
  # Test objects carry no debug information: a failure's message names its file and line through
  # the test macros, and a sanitizer report still has the engine's lines and the test's function
  # names. Measured clean, -j4, in processor-seconds, the test objects took with line tables and
  # without: 416 and 394 (g++), 373 and 358 (sanitizer build), 107 and 99 (thread sanitizer); the
  # heaviest sanitizer batches compiled 10 % faster on one core. A debugging session (Debug, or
  # QUELT_FULL_DEBUG_INFO=ON) keeps the build's own -g.
  if(NOT QUELT_FULL_DEBUG_INFO)
    target_compile_options(${runner}Objects PRIVATE $<$<NOT:$<CONFIG:Debug>>:-g0>)
  endif()
  # In a batch each test file is an included file, where the compiler warns about every fixture in
  # an anonymous namespace; within one test runner that is what such a fixture is for.
  target_compile_options(${runner}Objects PRIVATE -O0 $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(QUELT_SANITIZE MATCHES "undefined")
    target_compile_options(${runner}Objects PRIVATE -fno-sanitize=undefined,float-cast-overflow)
  endif()
  quelt_project_warnings(${runner}Objects)
endfunction()

# quelt_test_runner(RUNNER MODULES...): links a layer's test objects with the test main (which
# starts the engine core as a real process does) and the engine modules they test, and registers
# every test case with ctest under the time limit; sanitizer builds add the whole run that looks
# for leaks.
function(quelt_test_runner runner)
  if(NOT QUELT_BUILD_TESTS)
    return()
  endif()
  if(NOT TARGET ${runner}Objects)
    message(FATAL_ERROR "quelt_test_runner(${runner}): the layer declares no test objects")
  endif()
  add_executable(${runner})
  quelt_project_warnings(${runner})
  if(QUELT_SANITIZE MATCHES "thread")
    set_property(GLOBAL APPEND PROPERTY QUELT_TEST_RUNNERS ${runner})
    get_property(scheduled GLOBAL PROPERTY QUELT_CONCURRENCY_RUNNERS_SCHEDULED)
    if(NOT scheduled)
      set_property(GLOBAL PROPERTY QUELT_CONCURRENCY_RUNNERS_SCHEDULED ON)
      cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quelt_concurrency_runners)
    endif()
  endif()
  target_link_libraries(${runner} PRIVATE QueltTestSupport ${runner}Objects ${ARGN})
  target_link_libraries(${runner}Objects PUBLIC ${ARGN})
  # The shards are registered once the whole tree is read: the runner's test files and its
  # desktop tests (quelt_desktop_tests) are known then.
  set_property(GLOBAL APPEND PROPERTY QUELT_SHARDED_RUNNERS ${runner})
  get_property(scheduled GLOBAL PROPERTY QUELT_SHARDS_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY QUELT_SHARDS_SCHEDULED ON)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quelt_register_test_shards)
  endif()
endfunction()

# quelt_desktop_tests(RUNNER TESTS...): tests of the runner (full names) that open windows on the
# shared X server and must not run beside another such test: a window opening beside an input
# capture takes its focus. They run in one entry of their own, RUNNER.Desktop, which takes the lock
# QueltDesktopFocus; the runner's shards leave them out.
function(quelt_desktop_tests runner)
  set_property(GLOBAL APPEND PROPERTY QUELT_DESKTOP_TESTS_${runner} ${ARGN})
endfunction()

# quelt_desktop_shards(RUNNER COUNT): RUNNER's desktop tests run in COUNT entries, RUNNER.Desktop1
# to RUNNER.DesktopCOUNT (each every COUNTth of them), for a runner whose windowed tests together
# would run near ctest's limit on a slow machine. They still take the lock in turn.
function(quelt_desktop_shards runner count)
  set_property(GLOBAL PROPERTY QUELT_DESKTOP_SHARDS_${runner} ${count})
endfunction()

# quelt_shipped_tests(RUNNER TESTS...): tests of the runner (full names or patterns) that check the
# shipped programs themselves, as built by the normal (unsanitized, optimised) build. There they run
# in an entry of their own, RUNNER.Shipped, labelled "shipped" (`ctest -L shipped` runs every such
# entry), which the runner's shards and desktop entry leave out; the patterns also listed as desktop
# tests run in a second such entry, RUNNER.ShippedDesktop, under the desktop lock (RUNNER.Shipped
# itself when every pattern is one). In the sanitizer builds, which run every test, they
# stay in the shards and the desktop entry like any other test. Without TESTS the runner is only
# built for the shipped checks, for entries of its own labelled "shipped".
function(quelt_shipped_tests runner)
  set_property(GLOBAL APPEND PROPERTY QUELT_SHIPPED_TESTS_${runner} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUELT_SHIPPED_RUNNERS ${runner})
endfunction()

# quelt_named_tests(RUNNER NAME PATTERNS...): the runner's tests that match the patterns (test
# framework filter patterns) run in an entry of their own called NAME, so that `ctest -R NAME`
# selects a feature's tests across the runner's files; the runner's shards leave them out, so a
# whole run still runs each test once. Desktop and shipped tests stay in their own entries.
function(quelt_named_tests runner name)
  set_property(GLOBAL APPEND PROPERTY QUELT_NAMED_ENTRIES_${runner} ${name})
  set_property(GLOBAL PROPERTY QUELT_NAMED_TESTS_${runner}_${name} ${ARGN})
endfunction()

# quelt_sharded_test(NAME COMMAND SHARDS [FILTER filter] [ENVIRONMENT vars...] [PROPERTIES ...]):
# NAME.Shard1 ... NAME.ShardN, each running the command with the test framework's sharding
# variables (the test main clears them once its tests are chosen, so a test that starts its own
# runner as a child runs that child whole).
function(quelt_sharded_test name command shards)
  cmake_parse_arguments(ARG "" "FILTER" "ENVIRONMENT;PROPERTIES" ${ARGN})
  set(arguments "")
  if(ARG_FILTER)
    set(arguments "--gtest_filter=${ARG_FILTER}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${name}.Shard${number})
    if(shards EQUAL 1)
      set(test ${name}.AllTests)
    endif()
    add_test(NAME ${test} COMMAND ${command} ${arguments})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "${ARG_ENVIRONMENT};QUELT_TEST_TIMEOUT=${QUELT_TEST_LIMIT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
      TIMEOUT ${QUELT_WHOLE_RUN_TIMEOUT} ${ARG_PROPERTIES})
  endforeach()
endfunction()

# quelt_register_test_shards(): each runner's shards and its desktop entry.
function(quelt_register_test_shards)
  get_property(runners GLOBAL PROPERTY QUELT_SHARDED_RUNNERS)
  set(environment ${QUELT_TEST_ENVIRONMENT})
  if(QUELT_SANITIZE)
    set(environment ${QUELT_WHOLE_RUN_ENVIRONMENT})
  endif()
  foreach(runner ${runners})
    get_target_property(files ${runner}Objects QUELT_BATCH_SOURCES)
    list(LENGTH files count)
    math(EXPR shards "(${count} + ${QUELT_TEST_SHARD_FILES} - 1) / ${QUELT_TEST_SHARD_FILES}")
    if(shards LESS 1 OR QUELT_SANITIZE MATCHES "thread")
      set(shards 1)
    endif()
    get_property(desktop GLOBAL PROPERTY QUELT_DESKTOP_TESTS_${runner})
    set(filter "")
    set(shipped "")
    if(NOT QUELT_SANITIZE)
      get_property(shipped GLOBAL PROPERTY QUELT_SHIPPED_TESTS_${runner})
    endif()
    if(shipped)
      # The shipped tests that open windows run in an entry of their own under the desktop lock,
      # the others beside whatever runs: in one entry they all held the lock, and the desktop
      # entries, which run one after another, took most of the shipped step on two cores.
      set(shippedDesktop "")
      set(shippedOther "")
      foreach(pattern ${shipped})
        if(pattern IN_LIST desktop)
          list(REMOVE_ITEM desktop ${pattern})
          list(APPEND shippedDesktop ${pattern})
        else()
          list(APPEND shippedOther ${pattern})
        endif()
      endforeach()
      list(JOIN shipped ":" joined)
      set(filter "-${joined}")
      foreach(part Other Desktop)
        if(NOT shipped${part})
          continue()
        endif()
        set(entry ${runner}.Shipped)
        set(lock "")
        if(part STREQUAL "Desktop")
          set(lock RESOURCE_LOCK QueltDesktopFocus)
          if(shippedOther)
            set(entry ${runner}.ShippedDesktop)
          endif()
        endif()
        list(JOIN shipped${part} ":" partFilter)
        add_test(NAME ${entry} COMMAND $<TARGET_FILE:${runner}> --gtest_filter=${partFilter})
        set_tests_properties(${entry} PROPERTIES
          ENVIRONMENT "${environment};QUELT_TEST_TIMEOUT=${QUELT_TEST_LIMIT}"
          TIMEOUT ${QUELT_WHOLE_RUN_TIMEOUT} LABELS shipped COST 1000 ${lock})
      endforeach()
    endif()
    if(desktop)
      list(JOIN desktop ":" joined)
      if(filter)
        set(filter "${filter}:${joined}")
      else()
        set(filter "-${joined}")
      endif()
      # The desktop entries run one after another, so ctest starts them first (a fresh build folder
      # has no measured costs): started in turn with the rest, the last ran alone at the end of the
      # sanitizer tests while the other cores had nothing left to run. A runner with many windowed
      # tests splits them into several entries (quelt_desktop_shards), each well within ctest's
      # limit, which still run one after another.
      get_property(desktopShards GLOBAL PROPERTY QUELT_DESKTOP_SHARDS_${runner})
      if(NOT desktopShards OR QUELT_SANITIZE MATCHES "thread")
        set(desktopShards 1)
      endif()
      math(EXPR lastDesktop "${desktopShards} - 1")
      foreach(index RANGE ${lastDesktop})
        set(entry ${runner}.Desktop)
        set(sharding "")
        if(desktopShards GREATER 1)
          math(EXPR number "${index} + 1")
          set(entry ${runner}.Desktop${number})
          set(sharding ";GTEST_TOTAL_SHARDS=${desktopShards};GTEST_SHARD_INDEX=${index}")
        endif()
        add_test(NAME ${entry} COMMAND $<TARGET_FILE:${runner}> --gtest_filter=${joined})
        set_tests_properties(${entry} PROPERTIES
          ENVIRONMENT "${environment};QUELT_TEST_TIMEOUT=${QUELT_TEST_LIMIT}${sharding}"
          TIMEOUT ${QUELT_WHOLE_RUN_TIMEOUT} RESOURCE_LOCK QueltDesktopFocus COST 1000)
      endforeach()
    endif()
    get_property(named GLOBAL PROPERTY QUELT_NAMED_ENTRIES_${runner})
    if(named)
      # What the shards leave out so far (shipped and desktop tests) stays out of the named entries.
      set(others "")
      if(filter)
        string(SUBSTRING "${filter}" 1 -1 others)
        set(others "-${others}")
      endif()
      foreach(entry ${named})
        get_property(patterns GLOBAL PROPERTY QUELT_NAMED_TESTS_${runner}_${entry})
        list(JOIN patterns ":" joined)
        add_test(NAME ${entry} COMMAND $<TARGET_FILE:${runner}> --gtest_filter=${joined}${others})
        set_tests_properties(${entry} PROPERTIES
          ENVIRONMENT "${environment};QUELT_TEST_TIMEOUT=${QUELT_TEST_LIMIT}"
          TIMEOUT ${QUELT_WHOLE_RUN_TIMEOUT})
        if(filter)
          set(filter "${filter}:${joined}")
        else()
          set(filter "-${joined}")
        endif()
      endforeach()
    endif()
    quelt_sharded_test(${runner} $<TARGET_FILE:${runner}> ${shards} FILTER "${filter}"
      ENVIRONMENT ${environment})
  endforeach()
endfunction()

# quelt_test_program(NAME SOURCES...): a program the tests start, placed where TestProgramPath()
# finds it and built whenever the tests are.
function(quelt_test_program name)
  add_executable(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUELT_TEST_PROGRAMS ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUELT_TEST_PROGRAM_DIR})
  quelt_project_warnings(${name})
endfunction()

# quelt_benchmark(NAME SOURCES... MODULES...): a Google Benchmark program; the library gives its
# main, so a folder may hold several benchmark files. They are compiled in batches as engine sources
# are: each optimised benchmark file paid the benchmark library's and the engine's headers on its
# own, and the benchmarks were 16 % of the normal build's compile time.
function(quelt_benchmark name)
  if(NOT QUELT_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;MODULES" ${ARGN})
  add_executable(${name})
  set_property(GLOBAL APPEND PROPERTY QUELT_BENCHMARK_PROGRAMS ${name})
  quelt_add_batched(${name} ${QUELT_SOURCE_BATCH_SIZE} ${ARG_SOURCES})
  quelt_project_warnings(${name})
  # The benchmark programs' own code carries no debug information (the engine code they time keeps
  # its line tables for a profile): their objects compiled in 119 processor-seconds instead of 126,
  # the heaviest batch in 12.4 s instead of 13.5 on one core.
  if(NOT QUELT_FULL_DEBUG_INFO)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-g0>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_MODULES} benchmark::benchmark_main)
endfunction()

# quelt_add_batched(TARGET BATCH_SIZE SOURCES...): adds the sources to the target, to be compiled
# in batches of about BATCH_SIZE files. The batches are cut once per target, over the sources of all
# its folders, when the whole tree has been read (quelt_write_batches), so that small folders share
# batches instead of each paying the headers on its own. The sources stay listed, as headers, for
# tools.
function(quelt_add_batched target batchSize)
  set(sources ${ARGN})
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${sources})
  set_property(TARGET ${target} APPEND PROPERTY QUELT_BATCH_SOURCES ${sources})
  set_property(TARGET ${target} PROPERTY QUELT_BATCH_SIZE ${batchSize})
  set_property(GLOBAL APPEND PROPERTY QUELT_BATCHED_TARGETS ${target})
  get_property(scheduled GLOBAL PROPERTY QUELT_BATCHES_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY QUELT_BATCHES_SCHEDULED ON)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quelt_write_batches)
  endif()
endfunction()

# quelt_optimise_under_address_sanitizer(TARGET files...): in the address-sanitizer build, which
# compiles the tree at -O0, these sources of TARGET (paths from the calling folder) compile at -O1:
# the few whose code the tests spend most of their time in (a 3x3 product, the memory manager's
# pool lookup), where every accessor left as a call and every value kept on the stack costs the
# whole test step. Each then compiles on its own, outside the batches (quelt_write_batches).
function(quelt_optimise_under_address_sanitizer target)
  if(QUELT_SANITIZE MATCHES "address")
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -O1)
  endif()
endfunction()

# quelt_untraced_comparisons_when_fuzzing(TARGET files...): in the fuzz build, these sources of
# TARGET keep their coverage counters but not libFuzzer's comparison tracing: set-up code that every
# input of a target runs alike (a class-by-message table built per input), whose comparisons no
# input steers, where the tracing calls were most of the time. Call it after
# quelt_optimise_under_address_sanitizer for the same sources.
function(quelt_untraced_comparisons_when_fuzzing target)
  if(QUELT_FUZZ_COVERAGE)
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()

# quelt_write_batches(): writes each batched target's batch files; each includes its sources by
# their path from the source root. (The build system's own batching writes absolute paths into the
# batch files, so a checkout in another folder could never reuse a cached object.)
# Where a batch ends is decided by its sources' names, not by counting from the start: a file added
# or removed then changes only its own batch and perhaps the next, and every other batch keeps its
# text and its name, so the compiler cache still holds it. A batch ends after a source whose name
# hashes to 0 modulo half the batch size once it holds half the batch size, and always at twice the
# batch size, which averages the batch size.
function(quelt_write_batches)
  if(QUELT_SANITIZE MATCHES "thread")
    get_property(runners GLOBAL PROPERTY QUELT_TEST_RUNNERS)
    foreach(runner ${runners})
      quelt_drop_unused_test_support(${runner})
    endforeach()
  endif()
  get_property(targets GLOBAL PROPERTY QUELT_BATCHED_TARGETS)
  list(REMOVE_DUPLICATES targets)
  foreach(target ${targets})
    get_target_property(sources ${target} QUELT_BATCH_SOURCES)
    get_target_property(batchSize ${target} QUELT_BATCH_SIZE)
    # A source given definitions or options of its own (a program path only it needs) is compiled
    # on its own: in a batch they would be lost.
    set(batched "")
    foreach(source ${sources})
      get_source_file_property(definitions ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(definitions OR options)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY OFF)
      else()
        list(APPEND batched ${source})
      endif()
    endforeach()
    set(sources ${batched})
    math(EXPR half "(${batchSize} + 1) / 2")
    math(EXPR most "${batchSize} * 2")
    list(LENGTH sources count)
    set(batchText "")
    set(batchName "")
    set(inBatch 0)
    set(position 0)
    foreach(source ${sources})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      string(MD5 digest "${relative}")
      string(SUBSTRING "${digest}" 0 6 digest)
      if(batchName STREQUAL "")
        set(batchName ${digest})
      endif()
      string(APPEND batchText "#include \"${relative}\"\n")
      math(EXPR inBatch "${inBatch} + 1")
      math(EXPR position "${position} + 1")
      math(EXPR cut "0x${digest} % ${half}")
      if((inBatch GREATER_EQUAL half AND cut EQUAL 0) OR inBatch EQUAL most OR position EQUAL count)
        set(batchFile ${PROJECT_BINARY_DIR}/Batches/${target}/${batchName}.cpp)
        file(GENERATE OUTPUT ${batchFile} CONTENT "// Generated: a batch of ${target}'s sources.\n${batchText}")
        target_sources(${target} PRIVATE ${batchFile})
        set(batchText "")
        set(batchName "")
        set(inBatch 0)
      endif()
    endforeach()
  endforeach()
endfunction()

# quelt_test_file_kind(FILE VARIABLE): "concurrency" when the test file declares a Concurrency test,
# "tests" when it declares other tests only, "support" when it declares none (a fixture, a fake, a
# helper). The file is read when the build is configured, and a change to it configures it again.
function(quelt_test_file_kind file variable)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} concurrent REGEX "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P)\\(.*Concurrency")
  file(STRINGS ${file} declared REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
  if(concurrent)
    set(${variable} concurrency PARENT_SCOPE)
  elseif(declared)
    set(${variable} tests PARENT_SCOPE)
  else()
    set(${variable} support PARENT_SCOPE)
  endif()
endfunction()

# quelt_keep_concurrency_tests(LIST RUNNER): the thread-sanitizer build runs only the tests whose
# names hold "Concurrency", so it compiles only the test files that declare one, and the files that
# declare no test at all (the fixtures and test devices those files may share; the ones they do not
# use are left out once the whole tree is read, quelt_drop_unused_test_support). A Concurrency test
# added to a file that had none is built at the next build. A runner that receives a Concurrency
# test is one the thread-sanitizer build builds and runs (quelt_concurrency_runners).
function(quelt_keep_concurrency_tests list runner)
  set(kept "")
  foreach(test ${${list}})
    quelt_test_file_kind(${test} kind)
    if(NOT kind STREQUAL "tests")
      list(APPEND kept ${test})
    endif()
    if(kind STREQUAL "concurrency")
      set_property(GLOBAL PROPERTY QUELT_CONCURRENCY_TESTS_${runner} ON)
    endif()
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
endfunction()

# quelt_quoted_includes(FILE VARIABLE): the files FILE includes with quotes that exist in the tree
# (from the source root or from FILE's folder), each read once per configure.
function(quelt_quoted_includes file variable)
  string(MD5 key "${file}")
  get_property(known GLOBAL PROPERTY QUELT_INCLUDES_${key} SET)
  if(NOT known)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    get_filename_component(folder ${file} DIRECTORY)
    set(found "")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" included "${line}")
      foreach(base ${PROJECT_SOURCE_DIR} ${folder})
        if(EXISTS ${base}/${included} AND NOT IS_DIRECTORY ${base}/${included})
          get_filename_component(path ${base}/${included} ABSOLUTE)
          list(APPEND found ${path})
          break()
        endif()
      endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY QUELT_INCLUDES_${key} "${found}")
  endif()
  get_property(found GLOBAL PROPERTY QUELT_INCLUDES_${key})
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# quelt_drop_unused_test_support(RUNNER): in the thread-sanitizer build, once the whole tree is
# read, RUNNER (and its test objects) keep of their test-support sources only those the Concurrency
# test files need: a support file X.cpp whose X.h is included, directly or through other headers,
# by a kept test file or a kept support file. A support file with no X.h beside it is kept, as no
# include can tell whether it is needed. Test files a folder adds to the runner by hand that declare
# no Concurrency test are left out too. A support file left out wrongly shows itself: the runner
# fails to link, or the test that needed it fails.
function(quelt_drop_unused_test_support runner)
  get_property(concurrent GLOBAL PROPERTY QUELT_CONCURRENCY_TESTS_${runner})
  if(NOT concurrent)
    return()
  endif()
  set(kept "")
  set(support "")
  foreach(target ${runner} ${runner}Objects)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(batched ${target} QUELT_BATCH_SOURCES)
    if(NOT batched)
      set(batched "")
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      string(FIND "${path}" "${PROJECT_BINARY_DIR}/" generated)
      if(generated EQUAL 0)
        continue()
      endif()
      set(isBatched OFF)
      if(path IN_LIST batched)
        set(isBatched ON)
      endif()
      quelt_test_file_kind(${path} kind)
      if(kind STREQUAL "concurrency")
        list(APPEND kept ${path})
      elseif(kind STREQUAL "support")
        list(APPEND support "${target}|${isBatched}|${path}")
      else()
        quelt_drop_test_source(${target} ${isBatched} ${path})
      endif()
    endforeach()
  endforeach()

  # Every file the kept files include, through any depth of quoted includes.
  set(included "")
  set(pending ${kept})
  set(changed ON)
  while(changed)
    while(pending)
      list(POP_FRONT pending file)
      quelt_quoted_includes(${file} found)
      foreach(path ${found})
        if(NOT path IN_LIST included)
          list(APPEND included ${path})
          list(APPEND pending ${path})
        endif()
      endforeach()
    endwhile()
    set(changed OFF)
    set(waiting "")
    foreach(entry ${support})
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 2 path)
      string(REGEX REPLACE "\\.cpp$" ".h" header "${path}")
      if(NOT EXISTS ${header} OR header IN_LIST included)
        list(APPEND pending ${path})
        set(changed ON)
      else()
        list(APPEND waiting "${entry}")
      endif()
    endforeach()
    set(support ${waiting})
  endwhile()

  foreach(entry ${support})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 isBatched)
    list(GET parts 2 path)
    quelt_drop_test_source(${target} ${isBatched} ${path})
  endforeach()
endfunction()

# quelt_drop_test_source(TARGET BATCHED PATH): TARGET no longer compiles the source at PATH, in a
# batch (BATCHED) or on its own. The target's own lists are changed, not the file's properties:
# those are shared by every target of the folder (the player compiles a source its layer's test
# objects also list).
function(quelt_drop_test_source target isBatched path)
  if(isBatched)
    get_target_property(batched ${target} QUELT_BATCH_SOURCES)
    list(REMOVE_ITEM batched ${path})
    set_property(TARGET ${target} PROPERTY QUELT_BATCH_SOURCES ${batched})
    return()
  endif()
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(remaining "")
  foreach(source ${sources})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${folder})
    if(NOT absolute STREQUAL path)
      list(APPEND remaining ${source})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${remaining})
endfunction()

# quelt_concurrency_tests_alone(RUNNER): the thread-sanitizer run of RUNNER's Concurrency tests
# has no other runner beside it (scripts/run-concurrency-tests.sh runs the others two at a time).
function(quelt_concurrency_tests_alone runner)
  set_property(GLOBAL PROPERTY QUELT_CONCURRENCY_ALONE_${runner} ON)
endfunction()

# quelt_concurrency_runners(): in the thread-sanitizer build, once the whole tree has been read,
# the target QueltConcurrencyRunners builds every runner that holds a Concurrency test (with the
# programs and plug-ins those runners depend on) and nothing else, and ConcurrencyRunners.txt in
# the build folder names their executables, one a line, for scripts/run-concurrency-tests.sh. Each
# line is the executable, a tab and how it may run: "alone" (quelt_concurrency_tests_alone),
# "desktop" (the runner has desktop tests: it never runs beside another such runner, whose windows
# would take its focus) or "shared". The higher layers come first: their runners start devices and
# runtimes and take longest, so that the short ones fill the second core at the end.
function(quelt_concurrency_runners)
  get_property(runners GLOBAL PROPERTY QUELT_TEST_RUNNERS)
  list(REVERSE runners)
  add_custom_target(QueltConcurrencyRunners)
  set(paths "")
  foreach(runner ${runners})
    get_property(concurrent GLOBAL PROPERTY QUELT_CONCURRENCY_TESTS_${runner})
    if(concurrent)
      add_dependencies(QueltConcurrencyRunners ${runner})
      get_property(alone GLOBAL PROPERTY QUELT_CONCURRENCY_ALONE_${runner})
      get_property(desktop GLOBAL PROPERTY QUELT_DESKTOP_TESTS_${runner})
      set(mode shared)
      if(alone)
        set(mode alone)
      elseif(desktop)
        set(mode desktop)
      endif()
      string(APPEND paths "$<TARGET_FILE:${runner}>\t${mode}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/ConcurrencyRunners.txt CONTENT "${paths}")
endfunction()

# quelt_folder(MODULE RUNNER [TEST_LIBS libraries...] [UNBATCHED files...] [BENCHMARKS program]):
# adds a folder's sources (*.cpp) to a module, its Tests/*.cpp to the layer's test objects and its
# Benchmarks/*.cpp to one benchmark program named after the folder (or BENCHMARKS, for a folder
# whose name another layer's program already has). The UNBATCHED sources (file names in the folder) are
# compiled on their own, for a file whose declarations cannot share a unit with the others. The lists are globbed with CONFIGURE_DEPENDS so that a new file
# is picked up by the next build. A folder with none of the three is a mistake in the build.
function(quelt_folder module runner)
  cmake_parse_arguments(ARG "" "BENCHMARKS" "TEST_LIBS;UNBATCHED" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(alone ${ARG_UNBATCHED})
    if(NOT ${dir}/${alone} IN_LIST sources)
      message(FATAL_ERROR "quelt_folder(${module}): UNBATCHED source ${alone} is not in ${dir}")
    endif()
    list(REMOVE_ITEM sources ${dir}/${alone})
    target_sources(${module} PRIVATE ${dir}/${alone})
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/Tests/*.cpp)
  file(GLOB benchmarks CONFIGURE_DEPENDS ${dir}/Benchmarks/*.cpp)
  if(NOT sources AND NOT tests AND NOT benchmarks)
    message(FATAL_ERROR "quelt_folder(${module}): ${dir} has no sources, tests or benchmarks")
  endif()
  if(NOT TARGET ${module})
    message(FATAL_ERROR "quelt_folder(${module}): no such module; declare it with quelt_module()")
  endif()
  if(sources)
    quelt_add_batched(${module} ${QUELT_SOURCE_BATCH_SIZE} ${sources})
  endif()
  if(tests AND QUELT_SANITIZE MATCHES "thread")
    quelt_keep_concurrency_tests(tests ${runner})
  endif()
  if(tests AND QUELT_BUILD_TESTS)
    if(NOT TARGET ${runner}Objects)
      message(FATAL_ERROR "quelt_folder(${module}): the layer declares no ${runner} test objects")
    endif()
    quelt_add_batched(${runner}Objects ${QUELT_TEST_BATCH_SIZE} ${tests})
    if(ARG_TEST_LIBS)
      target_link_libraries(${runner}Objects PUBLIC ${ARG_TEST_LIBS})
    endif()
  endif()
  if(benchmarks)
    get_filename_component(folder ${dir} NAME)
    set(program ${folder}Benchmarks)
    if(ARG_BENCHMARKS)
      set(program ${ARG_BENCHMARKS})
    endif()
    get_target_property(modules ${module} QUELT_MODULES)
    quelt_benchmark(${program} SOURCES ${benchmarks} MODULES ${modules} ${ARG_TEST_LIBS})
  endif()
endfunction()

# quelt_binding_tables(OUTPUTS FLAG EXTENSION FOLDER [SOURCES] [ONLY REGEX] [EXCEPT REGEX]): one
# generated file per binding family's table (SOURCES/*.bindings and up to two folders below; the
# core families' folder artifacts/generated/common/runtime by default), written by the generator
# with FLAG (--cpp for the native registrars, --cs for an assembly's declarations) into FOLDER as
# FAMILY.EXTENSION; OUTPUTS receives the files. A module whose tables live in its own folder, and
# whose declarations go into its own assembly, passes that folder. ONLY keeps the families whose
# name matches REGEX, EXCEPT drops them: a module whose tables sit among the core families' (the
# terrain's) routes its declarations into its own assembly that way. The caller has found Python3.
function(quelt_binding_tables outputs flag extension folder)
  cmake_parse_arguments(PARSE_ARGV 4 ARG "" "ONLY;EXCEPT" "")
  set(generator ${PROJECT_SOURCE_DIR}/artifacts/generated/common/runtime/GenerateBindings.py)
  set(bindingsFolder ${PROJECT_SOURCE_DIR}/artifacts/generated/common/runtime)
  if(ARG_UNPARSED_ARGUMENTS)
    list(GET ARG_UNPARSED_ARGUMENTS 0 bindingsFolder)
  endif()
  file(GLOB tables CONFIGURE_DEPENDS ${bindingsFolder}/*.bindings ${bindingsFolder}/*/*.bindings
    ${bindingsFolder}/*/*/*.bindings)
  if(ARG_ONLY)
    list(FILTER tables INCLUDE REGEX "/${ARG_ONLY}\\.bindings$")
  endif()
  if(ARG_EXCEPT)
    list(FILTER tables EXCLUDE REGEX "/${ARG_EXCEPT}\\.bindings$")
  endif()
  set(generated "")
  set(families "")
  foreach(table ${tables})
    get_filename_component(family ${table} NAME_WE)
    # Every family's output lands in one folder, so two tables of one name would overwrite each other.
    if(family IN_LIST families)
      message(FATAL_ERROR "quelt_binding_tables: two binding tables are named ${family}.bindings; rename one")
    endif()
    list(APPEND families ${family})
    set(output ${folder}/${family}.${extension})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND Python3::Interpreter ${generator} ${table} ${flag} ${output}
      DEPENDS ${table} ${generator}
      COMMENT "Generating ${family}.${extension}" VERBATIM)
    list(APPEND generated ${output})
  endforeach()
  set(${outputs} ${generated} PARENT_SCOPE)
endfunction()

# quelt_shipped_target(): QueltShipped, what CI builds with the normal build (g++, optimised): every
# engine module (so that an error only g++ reports still fails), the player and the sample game
# beside it, the tools and test programs, the benchmark programs, and the runners that hold a
# shipped test (quelt_shipped_tests, or an entry labelled "shipped" that runs a runner), with what
# those runners start. The unit tests' runners are left out: the sanitizer build compiles and runs
# every test. `cmake --build build` still builds everything.
function(quelt_shipped_target)
  add_custom_target(QueltShipped)
  get_property(modules GLOBAL PROPERTY QUELT_ALL_MODULES)
  get_property(programs GLOBAL PROPERTY QUELT_TEST_PROGRAMS)
  get_property(benchmarks GLOBAL PROPERTY QUELT_BENCHMARK_PROGRAMS)
  get_property(runners GLOBAL PROPERTY QUELT_SHIPPED_RUNNERS)
  foreach(target ${modules} ${programs} ${benchmarks} ${runners} ${ARGN})
    if(TARGET ${target})
      add_dependencies(QueltShipped ${target})
    endif()
  endforeach()
endfunction()
