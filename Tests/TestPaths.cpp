#include "Tests/TestPaths.h"

#if !defined(QUELT_TEST_SOURCE_DIR) || !defined(QUELT_TEST_PROGRAM_DIR)
#error "the build names the source tree and the test program folder"
#endif

std::string TestSourcePath(const std::string& relative)
{
    return std::string(QUELT_TEST_SOURCE_DIR) + "/" + relative;
}

std::string TestProgramPath(const std::string& fileName)
{
    return std::string(QUELT_TEST_PROGRAM_DIR) + "/" + fileName;
}
