/*
 * Checks the ordering of the cache maps' names and the default cache folder. The ordering is
 * tested from a table of pairs, some in both directions. The folder test swaps in its own
 * application services, so the result does not depend on the machine's user folder.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Caching/CacheStringLess.h"
#include "Runtime/Player/Caching/DefaultCacheFolder.h"

TEST(CacheStringOrder, BytesCompareUnsignedAndAnEqualPrefixPutsTheShorterFirst)
{
    struct Row
    {
        core::string first;
        core::string second;
        bool less;
    };
    const Row rows[] = {
        {core::string("abc"), core::string("abd"), true},
        {core::string("ab"), core::string("abc"), true},
        {core::string("abc"), core::string("ab"), false},
        {core::string("abc"), core::string("abc"), false},
        {core::string(""), core::string("a"), true},
        {core::string(""), core::string(""), false},
        // A signed comparison would put the high byte first.
        {core::string("a\x7f"), core::string("a\x80"), true},
        {core::string("a\x80"), core::string("a\x7f"), false},
        // Upper case orders before lower case: no case folding.
        {core::string("Zebra"), core::string("apple"), true},
        // Bytes after an embedded zero still count.
        {core::string("a\0b", 3), core::string("a\0c", 3), true},
        {core::string("a\0", 2), core::string("a", 1), false},
    };
    const CacheStringLess less;
    for (const Row& row : rows)
    {
        // Pointer and size are passed together so that the trace keeps names with an embedded zero
        // whole.
        SCOPED_TRACE(std::string(row.first.c_str(), row.first.size()) + " < " + std::string(row.second.c_str(), row.second.size()));
        EXPECT_EQ(less(row.first, row.second), row.less);
    }
}

namespace
{
core::string CacheTestUserCacheFolder()
{
    return core::string("/home/player/.cache/quelt3d");
}
} // namespace

TEST(CacheDefaultFolder, IsThePerUserCacheFolderWrittenIntoTheGivenString)
{
    ApplicationServices services;
    services.m_GetUserCacheFolder = &CacheTestUserCacheFolder;
    const ApplicationServices* previous = &GetApplicationServices();
    SetApplicationServices(&services);

    // The text already in the string shows that the call replaces it and does not append.
    core::string folder("left over");
    core::string& result = GetDefaultCacheFolder(folder);
    // The old services go back before the expectations, because the installed ones are a local
    // that ends with this test.
    SetApplicationServices(previous);

    EXPECT_EQ(&result, &folder);
    EXPECT_EQ(folder, "/home/player/.cache/quelt3d");
}
