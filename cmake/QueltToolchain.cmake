# Compiler, flags, launcher and linker for every target of the project.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# The optimised build keeps line tables and function names, which is what the log's native stack
# traces, sanitizer reports and profilers read; the full variable information of -g cost a third
# of the engine's compile time. A debugging session configures with QUELT_FULL_DEBUG_INFO=ON.
option(QUELT_FULL_DEBUG_INFO "Full debug information (-g) in RelWithDebInfo builds" OFF)
if(NOT QUELT_FULL_DEBUG_INFO)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()

# QUELT_BUILD_FUZZERS=ON builds the fuzz targets of Fuzz/ (libFuzzer, so clang only) and compiles
# every engine source with the coverage instrumentation they feed on; see Fuzz/CMakeLists.txt. The
# sanitizer build of CI is such a build: its test runners link the same engine objects as the fuzz
# targets (the coverage hooks are no-ops without libFuzzer), so the engine is compiled once for both.
# Only what a fuzz target links carries the instrumentation (QUELT_FUZZ_COVERAGE: the modules of
# quelt_module() and the fuzz targets themselves): it cost the test programs and test libraries a
# fifth of their compile time for nothing.
option(QUELT_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)

if(QUELT_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUELT_BUILD_FUZZERS needs clang (libFuzzer); configure with CMAKE_CXX_COMPILER=clang++")
  endif()
  set(QUELT_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
elseif(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(WARNING "QueltPlayer is built with g++ (and clang for the sanitizer and fuzz build); ${CMAKE_CXX_COMPILER_ID} is not supported")
endif()

# Floating-point results are compared exactly in tests and stored in files: no contraction into
# fused multiply-adds and no fast-math. -mcx16 enables the 16-byte compare-and-swap the lock-free
# containers rely on. No -march=native: the binary must run on any x86-64 machine.
add_compile_options(-ffp-contract=off -fno-fast-math -mcx16 -fno-strict-aliasing)

# The compiler cache is shared by every checkout: paths under the source tree are hashed relative
# to it and the build folder is left out of the hash, so a clone of the same commit in another
# folder (as CI makes) finds the objects an earlier build left.
find_program(QUELT_CCACHE ccache)
find_program(QUELT_ENV env)
if(QUELT_CCACHE AND QUELT_ENV)
  set(launcher "${QUELT_ENV};CCACHE_BASEDIR=${PROJECT_SOURCE_DIR};CCACHE_NOHASHDIR=1;${QUELT_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${launcher}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}")
endif()

# __FILE__ in log messages reads from the source root ("Runtime/..."), whichever folder the checkout
# is in. Through the cache the compiler sees paths relative to the build folder, so that relative
# prefix is the one mapped (an absolute one would make every checkout hash differently).
if(QUELT_CCACHE AND QUELT_ENV)
  file(RELATIVE_PATH sourceFromBuild ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" sourceFromBuild "${sourceFromBuild}")
  add_compile_options(-fmacro-prefix-map=${sourceFromBuild}/=)
else()
  add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()

find_program(QUELT_MOLD mold)
if(QUELT_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# QUELT_ASSERT checks the engine's invariants in every build but Release (Runtime/Core/Logging/Assert.h).
add_compile_definitions($<IF:$<CONFIG:Release>,QUELT_ENABLE_ASSERTS=0,QUELT_ENABLE_ASSERTS=1>)

# Executables export their symbols so that native stack traces in the log name the engine's frames.
set(CMAKE_ENABLE_EXPORTS ON)

# QUELT_SANITIZE=address,undefined (or thread) builds the whole tree with those sanitizers. The
# memory manager then hands every block to malloc so the sanitizer sees each one.
set(QUELT_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined)")
if(QUELT_SANITIZE)
  set(sanitizers ${QUELT_SANITIZE})
  if(QUELT_SANITIZE MATCHES "undefined")
    # A float or double converted to an integer type that cannot hold it (NaN included) is
    # undefined; g++'s "undefined" group leaves that check out, clang's has it: name it for both.
    string(APPEND sanitizers ",float-cast-overflow")
  endif()
  add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${sanitizers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The code asks for g++'s names of the sanitizers in force (the leak check's suppressions,
    # graphics drivers kept loaded until it runs); clang 19 answers only __has_feature.
    if(QUELT_SANITIZE MATCHES "address")
      add_compile_definitions(__SANITIZE_ADDRESS__=1)
    endif()
    if(QUELT_SANITIZE MATCHES "thread")
      add_compile_definitions(__SANITIZE_THREAD__=1)
    endif()
  endif()
  add_compile_definitions(QUELT_MEMORY_PASSTHROUGH=1)
  # Sanitizer builds look for faults, not speed. Under clang's address and undefined-behaviour
  # instrumentation the tree compiled in 1,401 processor-seconds at -O1 and in 975 at -O0, which on
  # 2 cores wins more (about 210 s) than the unoptimised runs lose (on 2 cores the sanitizer tests
  # took 192 s instead of 130, the fuzz step 154 s instead of 83). The thread-sanitizer runs take as
  # long at -O0 as at -O1: their time is in the drivers and the waits. Unoptimised code also keeps
  # every report exact and leaves no definition inlined away. Line tables are all a sanitizer's
  # stack trace needs.
  add_compile_options(-O0 -g1)
  if(QUELT_SANITIZE MATCHES "address")
    # Address-sanitized code carries hundreds of thousands of absolute addresses in its global
    # metadata; a position-independent executable relocates each at start, which cost every test
    # process a third of its run. Shared libraries stay position-independent.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
  if(QUELT_SANITIZE MATCHES "thread")
    # Stress tests shrink their loops under ThreadSanitizer, which runs code about ten times slower.
    add_compile_definitions(QUELT_TSAN=1)
    # The race detector does not model standalone fences and the compiler warns at each one. The
    # orderings it must see are carried by the atomics and the semaphore calls next to them.
    add_compile_options(-Wno-tsan)
  endif()
endif()

# Warnings are errors in our own code only; quelt_project_warnings() applies them per target.
function(quelt_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    # With clang, libstdc++'s own std::stable_sort calls the deprecated std::get_temporary_buffer
    # and the warning lands on our call; g++ reports our own deprecated uses.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-deprecated-declarations>)
  if(QUELT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # At -O1 with the sanitizers' instrumentation g++ sees paths that do not exist (an engaged
    # std::optional's member "may be used uninitialized"); the normal build keeps the warning.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()
