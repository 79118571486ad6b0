# The build identity compiled into the engine's version accessors (see QueltBuildIdentityWrite.cmake
# for its values). It is one generated header that only Runtime/Memory/Values/EngineVersion.cpp
# includes. The header is written when the build is configured and checked again at every build,
# before the engine's sources compile: a new commit changes it without a reconfigure, and rewrites
# it only then, so only the batch holding EngineVersion.cpp recompiles and the compiler cache
# keeps everything else.
find_package(Git QUIET)
set(QUELT_BUILD_IDENTITY_DIR ${PROJECT_BINARY_DIR}/BuildIdentity)
set(QUELT_BUILD_IDENTITY_HEADER ${QUELT_BUILD_IDENTITY_DIR}/QueltBuildIdentity.h)
set(QUELT_BUILD_IDENTITY_ARGUMENTS -DQUELT_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DQUELT_IDENTITY_HEADER=${QUELT_BUILD_IDENTITY_HEADER})
if(GIT_FOUND)
  list(APPEND QUELT_BUILD_IDENTITY_ARGUMENTS -DGIT_EXECUTABLE=${GIT_EXECUTABLE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${QUELT_BUILD_IDENTITY_ARGUMENTS}
  -P ${PROJECT_SOURCE_DIR}/cmake/QueltBuildIdentityWrite.cmake)
add_custom_target(QueltBuildIdentity
  COMMAND ${CMAKE_COMMAND} ${QUELT_BUILD_IDENTITY_ARGUMENTS} -P ${PROJECT_SOURCE_DIR}/cmake/QueltBuildIdentityWrite.cmake
  BYPRODUCTS ${QUELT_BUILD_IDENTITY_HEADER}
  COMMENT "Checking the build identity"
  VERBATIM)
