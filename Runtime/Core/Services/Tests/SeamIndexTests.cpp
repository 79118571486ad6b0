#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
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

// Adds the type named after each "SeamSlot<" (and an optional "const ") in the text.
void AddSeamSlotTypesOf(const std::string& text, std::set<std::string>& types)
{
    const std::string opening = "SeamSlot<";
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1))
    {
        size_t begin = at + opening.size();
        if (text.compare(begin, 6, "const ") == 0)
            begin += 6;
        size_t end = begin;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        if (end > begin)
            types.insert(text.substr(begin, end - begin));
    }
}

// The seam types held in a SeamSlot by the engine's own sources (tests and the slot itself aside).
std::set<std::string> FindSeamSlotTypes()
{
    std::set<std::string> types;
    for (const char* root : {"Runtime", "Platform", "Modules"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TestSourcePath(root)))
        {
            const std::string path = entry.path().string();
            if (!entry.is_regular_file() || path.find("/Tests/") != std::string::npos)
                continue;
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
                continue;
            AddSeamSlotTypesOf(ReadSeamIndexFile(entry.path()), types);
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
    // A broken search would pass vacuously; these seams are known to exist, one in each root.
    EXPECT_EQ(types.count("AssertFailureHook"), 1u);
    EXPECT_EQ(types.count("FileAccessServices"), 1u);
    EXPECT_EQ(types.count("AudioKitRecordDriverServices"), 1u);
    for (const std::string& type : types)
    {
        SCOPED_TRACE(type);
        EXPECT_NE(index.find("`" + type + "`"), std::string::npos) << "missing from Runtime/Core/Services/README.md";
    }
}
