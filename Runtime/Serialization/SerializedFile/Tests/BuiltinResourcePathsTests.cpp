#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"

TEST(BuiltinResourcePaths, BothNamesMatchInAnyASCIICaseAndNothingElseDoes)
{
    struct Row
    {
        std::string path;
        bool builtin;
    };
    const Row rows[] = {
        {"library/quelt default resources", true},
        {"Library/Quelt Default Resources", true},
        {"LIBRARY/QUELT EDITOR RESOURCES", true},
        {"library/quelt default resources2", false},
        {"library/quelt default resource", false},
        {"resources/quelt default resources", false},
        {std::string("library/quelt default resources\0/../x", 38), false},
        {"", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(IsBuiltinResourcesPath(core::string(row.path.c_str(), row.path.size())), row.builtin);
    }
}
