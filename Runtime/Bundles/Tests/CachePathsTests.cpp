/*
 * Checks how a bundle name or URL plus a hash becomes a folder path, and which folders may be
 * deleted again. The path tests call the functions directly with tables of input and compare text,
 * an empty path meaning refusal. The deletion test builds a small cache on disk, with decoys that
 * each lack one condition of a deletable version, and looks at what is left. Both sides share one
 * layout: a bundle folder with version folders in it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// Sixteen different bytes, 1 to 16, so that a swapped or dropped byte shows in the text: byte 0
// prints as 01, byte 9 as 0a and byte 15 as 10.
Hash128 CountingHash()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(i + 1);
    return hash;
}

constexpr const char kCountingHashText[] = "0102030405060708090a0b0c0d0e0f10";

TEST(CacheVersionPath, NamesBundleFoldersFromTheBundleNameOrTheUrl)
{
    struct Row
    {
        const char* url;
        std::string bundleName;
        const char* expected;
    };
    const std::string hash = kCountingHashText;
    // A given bundle name wins over the URL. Without one, the URL's last component counts, without
    // its query, and only the last extension goes: a.b.c?v=3 gives a.b. A slash inside a bundle
    // name stays and nests the folders.
    const Row rows[] = {
        {"", "textures.bundle", "textures"},
        {"http://host/x/ignored.bundle", "textures.bundle", "textures"},
        {"", "levels/forest.quelt3d", "levels/forest"},
        {"", "plain", "plain"},
        {"http://host/files/a.bundle?x=1&y=2", "", "a"},
        {"http://host/files/a.b.c?v=3", "", "a.b"},
        {"C:\\files\\win.bundle", "", "win"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.url) + " | " + row.bundleName);
        const core::string path =
            GetCachedVersionRelativePath(core::string(row.url), core::string(row.bundleName.c_str(), row.bundleName.size()),
                CountingHash());
        EXPECT_EQ(std::string(path.c_str()), std::string(row.expected) + "/" + hash);
    }
}

// A bundle name or URL is outside input; none of these may name a folder outside the cache or
// another bundle's folder.
TEST(CacheVersionPath, RefusesNamesThatCouldLeaveTheCacheFolder)
{
    struct Row
    {
        const char* label;
        std::string url;
        std::string bundleName;
    };
    // The NUL row states its length, 10, because a string built from the bare literal would end
    // after the "a" and look like an ordinary name. The call below passes sizes along for the same
    // reason.
    const Row rows[] = {
        {"parent component", "", "../outside.bundle"},
        {"parent inside", "", "a/../../b.bundle"},
        {"parent alone", "", "..bundle/../x"},
        {"current folder", "", "a/./b.bundle"},
        {"leading slash", "", "/etc/passwd.bundle"},
        {"backslash", "", "a\\b.bundle"},
        {"NUL byte", "", std::string("a\0b.bundle", 10)},
        {"empty component", "", "a//b.bundle"},
        {"trailing slash", "", "a/"},
        {"only an extension", "", ".bundle"},
        {"URL ending in a slash", "http://host/files/", ""},
        {"URL last component is a parent", "http://host/..", ""},
        {"URL with backslashed parent", "http://host\\..", ""},
        {"nothing at all", "", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        const core::string path = GetCachedVersionRelativePath(core::string(row.url.c_str(), row.url.size()),
            core::string(row.bundleName.c_str(), row.bundleName.size()), CountingHash());
        EXPECT_TRUE(path.empty()) << path.c_str();
    }
}

TEST(CacheVersionPath, LegacyNamesAreTheDigestOfTheLastComponentAndANonZeroHash)
{
    // The URL is the same in both calls, so the different digest in the second comes from the hash
    // alone.
    EXPECT_STREQ(GetLegacyCacheFolderName(core::string("http://h/files/a.bundle?x=1"), Hash128()).c_str(),
        "1bf000f1e37ebdc4da287fef4f8ee6eda0f0cc57");
    EXPECT_STREQ(GetLegacyCacheFolderName(core::string("http://h/files/a.bundle?x=1"), CountingHash()).c_str(),
        "bab80660bfb95017696e6f1963a6232261edcd57");
}

class CacheDeletionGuardTest : public ScratchFileTest
{
protected:
    // mkdir makes one level, so parents have to be made first. A failed assertion here leaves this
    // helper but not the test that called it.
    void MakeFolder(const std::string& name) { ASSERT_EQ(mkdir(ScratchPath(name).c_str(), 0755), 0); }
    core::string Path(const std::string& name) const { return core::string(ScratchPath(name).c_str()); }
    bool Exists(const std::string& name) const { return access(ScratchPath(name).c_str(), F_OK) == 0; }
};

TEST_F(CacheDeletionGuardTest, DeletesOnlyVersionFoldersThatReallyLieInsideTheCache)
{
    MakeFolder("cache");
    MakeFolder("cache/bundle");
    const std::string versionInfo = "-1\n1700000000\n1\n__data\n";
    MakeFolder("cache/bundle/version");
    WriteScratchFile("cache/bundle/version/__info", std::vector<uint8_t>(versionInfo.begin(), versionInfo.end()));
    MakeFolder("cache/bundle/noinfo");
    WriteScratchFile("cache/bundle/noinfo/keep", {1});
    // A file named "__info" that is no version info: a marker alone, or text.
    MakeFolder("cache/bundle/marker");
    WriteScratchFile("cache/bundle/marker/__info", {'-', '1', '\n'});
    MakeFolder("cache/bundle/notes");
    WriteScratchFile("cache/bundle/notes/__info", {'n', 'o', 't', 'e', 's', '\n'});
    MakeFolder("elsewhere");
    WriteScratchFile("elsewhere/__info", std::vector<uint8_t>(versionInfo.begin(), versionInfo.end()));
    // The target holds a valid version info, so the refusal below has to come from its place
    // outside the cache.
    ASSERT_EQ(symlink(ScratchPath("elsewhere").c_str(), ScratchPath("cache/bundle/link").c_str()), 0);

    const core::string cache = Path("cache");
    // A folder without a version info is not a version; a link out of the cache is not inside it; the
    // cache folder is not inside itself.
    EXPECT_FALSE(DeleteCacheVersionFolder(Path("cache/bundle/noinfo"), cache));
    EXPECT_FALSE(DeleteCacheVersionFolder(Path("cache/bundle/marker"), cache));
    EXPECT_FALSE(DeleteCacheVersionFolder(Path("cache/bundle/notes"), cache));
    EXPECT_FALSE(DeleteCacheVersionFolder(Path("cache/bundle/link"), cache));
    // The text starts with the cache folder, but its two parent steps lead to "elsewhere", so a
    // comparison of unresolved text would let it through.
    EXPECT_FALSE(DeleteCacheVersionFolder(Path("cache/bundle/../../elsewhere"), cache));
    EXPECT_FALSE(IsPathInsideCacheFolder(cache, cache));
    EXPECT_TRUE(Exists("cache/bundle/noinfo/keep"));
    EXPECT_TRUE(Exists("cache/bundle/marker/__info"));
    EXPECT_TRUE(Exists("cache/bundle/notes/__info"));
    EXPECT_TRUE(Exists("elsewhere/__info"));

    EXPECT_TRUE(DeleteCacheVersionFolder(Path("cache/bundle/version"), cache));
    EXPECT_FALSE(Exists("cache/bundle/version"));
    // A sibling whose name starts with the cache's is not inside it.
    MakeFolder("cache2");
    EXPECT_FALSE(IsPathInsideCacheFolder(Path("cache2"), cache));
}
} // namespace
