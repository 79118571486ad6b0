/*
 * Joins a relative name to one of three folders compiled in as macros, with a single slash
 * between; nothing checks that the file exists, and an empty name gives the folder with a trailing
 * slash.
 */
#include "Tests/TestPaths.h"

#if !defined(QUELT_TEST_SOURCE_DIR) || !defined(QUELT_TEST_PROGRAM_DIR) || !defined(QUELT_TEST_PLAYER_DIR)
#error "the build names the source tree, the test program folder and the player's folder"
#endif

std::string TestSourcePath(const std::string& relative)
{
    return std::string(QUELT_TEST_SOURCE_DIR) + "/" + relative;
}

std::string TestProgramPath(const std::string& fileName)
{
    return std::string(QUELT_TEST_PROGRAM_DIR) + "/" + fileName;
}

std::string TestPlayerPath(const std::string& fileName)
{
    return std::string(QUELT_TEST_PLAYER_DIR) + "/" + fileName;
}
