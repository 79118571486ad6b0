# The build identity compiled into the engine's version accessors: the source revision (12
# hexadecimal digits of the checkout's commit, all zero outside a checkout) and the build time
# (SOURCE_DATE_EPOCH when set, else the last commit's time, so that two builds of one commit are
# the same; 0 outside a checkout). Both are read when the build is configured and written into one
# generated header that only Runtime/Memory/Values/EngineVersion.cpp includes, so a new commit
# recompiles that one file and the compiler cache keeps everything else.
find_package(Git QUIET)
set(QUELT_BUILD_REVISION "000000000000")
set(QUELT_BUILD_TIME 0)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE revision RESULT_VARIABLE revisionResult
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(revisionResult EQUAL 0 AND revision MATCHES "^[0-9a-f]+$")
    # --short may give more digits when 12 are ambiguous; the identity keeps exactly 12.
    string(SUBSTRING "${revision}" 0 12 QUELT_BUILD_REVISION)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commitTime RESULT_VARIABLE timeResult
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(timeResult EQUAL 0 AND commitTime MATCHES "^[0-9]+$")
      set(QUELT_BUILD_TIME ${commitTime})
    endif()
  endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(QUELT_BUILD_TIME $ENV{SOURCE_DATE_EPOCH})
endif()
set(QUELT_BUILD_IDENTITY_DIR ${PROJECT_BINARY_DIR}/BuildIdentity)
# Written only when the text changes, so an unchanged identity leaves the header's time alone.
file(CONFIGURE OUTPUT ${QUELT_BUILD_IDENTITY_DIR}/QueltBuildIdentity.h CONTENT
"// Generated at configure time by cmake/QueltBuildIdentity.cmake.
#ifndef QUELT_ENGINE_REVISION
#define QUELT_ENGINE_REVISION \"${QUELT_BUILD_REVISION}\"
#endif
#ifndef QUELT_ENGINE_BUILD_TIME
#define QUELT_ENGINE_BUILD_TIME ${QUELT_BUILD_TIME}
#endif
")
