#include "Tests/TestPaths.h"

#include <filesystem>
#include <system_error>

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

std::string TestFontPath(const std::string& fileName)
{
    // The fixture fonts are those of fonts-dejavu-core; their folder below the system font folder
    // is the distribution's choice, so it is searched rather than spelled.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry("/usr/share/fonts", error), end; !error && entry != end;
         entry.increment(error))
    {
        if (entry->path().filename() == fileName && entry->is_regular_file(error))
            return entry->path().string();
    }
    return std::string();
}
