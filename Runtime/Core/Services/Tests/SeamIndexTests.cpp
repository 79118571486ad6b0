#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Tests/TestPaths.h"

namespace
{
std::string ReadSeamIndexFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The seam types held in a SeamSlot by the engine's own sources (tests and the slot itself aside).
std::set<std::string> FindSeamSlotTypes()
{
    const std::regex slotPattern(R"(SeamSlot<(?:const )?([A-Za-z0-9_]+)\*?>)");
    std::set<std::string> types;
    for (const char* root : {"Runtime", "Platform"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TestSourcePath(root)))
        {
            const std::string path = entry.path().string();
            if (!entry.is_regular_file() || path.find("/Tests/") != std::string::npos)
                continue;
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
                continue;
            const std::string text = ReadSeamIndexFile(entry.path());
            for (std::sregex_iterator match(text.begin(), text.end(), slotPattern), end; match != end; ++match)
                types.insert((*match)[1].str());
        }
    }
    // The slot's own header and the module slots' macro parameter are not seams of their own.
    types.erase("Pointer");
    types.erase("type");
    return types;
}
} // namespace

TEST(SeamIndex, TheServicesReadmeNamesEverySeamHeldInASlot)
{
    const std::string index = ReadSeamIndexFile(TestSourcePath("Runtime/Core/Services/README.md"));
    ASSERT_FALSE(index.empty());
    const std::set<std::string> types = FindSeamSlotTypes();
    // A broken search would pass vacuously; these seams are known to exist.
    EXPECT_TRUE(types.count("AssertFailureHook") == 1 && types.count("FileAccessServices") == 1);
    for (const std::string& type : types)
    {
        SCOPED_TRACE(type);
        EXPECT_NE(index.find("`" + type + "`"), std::string::npos) << "missing from Runtime/Core/Services/README.md";
    }
}
