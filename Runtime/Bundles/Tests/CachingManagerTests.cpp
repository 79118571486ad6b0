/*
 * Runs a CachingManager over a scratch per-user folder and checks what loading, indexing, evicting
 * and clearing leave on disk. Versions get there through a real caching load or are written by
 * hand as an earlier run would have left them; the manager is then started, its index readers are
 * waited for, and the tests compare index, files and log messages. A forked child plays the second
 * process that holds locks. The manager is installed for the whole process while a test runs, so
 * bundles must be unloaded before it is dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleCachingLoadOperation.h"
#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FolderListing.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"

namespace
{
constexpr const char kCachedAppName[] = "Maker_Game";

Hash128 CachedHash(const char* text)
{
    return StringToHash128(core::string(text));
}

bool CachedPathExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A file that cannot be opened reads as an empty string, so comparing the result with expected
// text also proves that the file exists.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Calls mkdir on each prefix that ends before a slash and then on the whole path: "/a/b" makes
// "/a" and then "/a/b". The slash at index 0 is skipped because the prefix before it is empty.
// Results are ignored, since parents that already exist make mkdir fail.
void MakeFolders(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || (path[i] == '/' && i != 0))
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

// The folder names in a folder, sorted; empty when it does not exist.
std::vector<std::string> CachedFolderNames(const std::string& folder)
{
    // Files are listed along with folders, so a test can compare the whole contents of a folder,
    // such as "__data" and "__info" in a version. Names come back relative to the folder.
    FileNameSet names;
    GetFolderContentsAtPath(core::string(folder.c_str()), names, kFolderContentsRelativeToBasePath, core::string(folder.c_str()));
    std::vector<std::string> out;
    for (const core::string& name : names)
        out.emplace_back(name.c_str());
    return out;
}

// A version as an earlier run left it: "__data" of the size and "__info" with the time.
void WriteCachedVersion(const std::string& versionFolder, int64_t time, size_t dataSize)
{
    // No manager is told about the version. One written before StartManager is found by the index
    // reader; one written later has no index entry until a test adds it with AddIndexEntry.
    MakeFolders(versionFolder);
    WriteWholeFile(versionFolder + "/__data", std::string(dataSize, 'd'));
    CacheFileNameList names;
    names.emplace_back("__data");
    WriteWholeFile(versionFolder + "/__info", BuildVersionInfoText(names, time).c_str());
}

// Another process holding "__lock" files: a forked child takes exclusive (or shared) locks on them
// and keeps them until Finish. The child only makes system calls.
class ForeignLockHolder
{
public:
    // Two pipes join the processes. The child sends one byte through the first once it has all its
    // locks, so they are in place when the constructor returns. It then blocks on the second until
    // the parent closes its end. An empty list gives a child that holds nothing but still reports
    // ready. The folders of the lock files must exist already, because only the files are created.
    explicit ForeignLockHolder(const std::vector<std::string>& lockFiles, bool shared = false) : m_Files(lockFiles)
    {
        // Collected before the fork so that the child needs no allocation: if another thread held
        // the heap's lock at that moment, an allocation in the child could hang. The pointers
        // refer to the strings in m_Files, not to the argument.
        std::vector<const char*> paths;
        for (const std::string& file : m_Files)
            paths.push_back(file.c_str());
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(m_Release), 0);
        m_Child = fork();
        if (m_Child == 0)
        {
            // The child has to close its own copy of the release pipe's write end. With that copy
            // open, its read would not see the end of the pipe when the parent closes, and Finish
            // would wait forever.
            close(ready[0]);
            close(m_Release[1]);
            for (const char* path : paths)
            {
                const int descriptor = open(path, O_RDWR | O_CREAT, 0644);
                // LOCK_NB makes the child exit with 2 when a lock is taken, instead of blocking.
                // The descriptors are left open on purpose, because the locks last as long as they
                // do and go when the child exits.
                if (descriptor < 0 || flock(descriptor, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
                    _exit(2);
            }
            char byte = 'r';
            if (write(ready[1], &byte, 1) != 1)
                _exit(3);
            // Held until the parent closes its end (or dies).
            while (read(m_Release[0], &byte, 1) > 0)
            {
            }
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that exits early ends the pipe:
        // the read returns 0 and m_Holding becomes false, where otherwise the read would hang.
        close(ready[1]);
        close(m_Release[0]);
        char byte = 0;
        m_Holding = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }

    ~ForeignLockHolder() { Finish(); }

    bool IsHolding() const { return m_Holding; }

    /// Lets the child go and reaps it; its exit status.
    int Finish()
    {
        // Finish may be called again, as the destructor does after a test's own call; it then
        // returns the stored status. That is 0 for a normal release, 2 when a lock was refused, 3
        // when the ready byte could not be sent, and -1 when the child was not started or did not
        // exit by itself. Once waitpid returns, the child's locks are gone.
        if (m_Child <= 0)
            return m_Status;
        close(m_Release[1]);
        int status = 0;
        waitpid(m_Child, &status, 0);
        m_Child = 0;
        m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_Status;
    }

private:
    std::vector<std::string> m_Files;
    int m_Release[2] = {-1, -1};
    pid_t m_Child = 0;
    bool m_Holding = false;
    int m_Status = -1;
};

class CachingManagerTest : public BundleLoadTest
{
protected:
    void SetUp() override
    {
        BundleLoadTest::SetUp();
        m_Home = ScratchPath("cache-home");
        MakeFolders(m_Home);
    }

    void TearDown() override
    {
        // Loads go first, since one that is still running could need the manager that is dropped
        // further down.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        // Bundles read from the cache release their versions through the installed manager.
        UnloadAllFixtureBundles();
        DropManager();
        BundleLoadTest::TearDown();
    }

    /// A new manager over the scratch per-user folder, installed as the process's, every index read.
    CachingManager& StartManager(bool waitForIndexes = true)
    {
        // An earlier manager has to go before the next is installed; otherwise m_Previous would
        // hold that one instead of the manager the process had before the test. References and
        // cache pointers taken from the earlier manager are invalid from here on, which matters to
        // tests that restart.
        DropManager();
        m_Manager = new CachingManager(core::string(m_Home.c_str()), core::string(kCachedAppName));
        m_Previous = ExchangeCachingManager(m_Manager);
        if (waitForIndexes)
            WaitForIndexes();
        return *m_Manager;
    }

    // Covers the caches the manager has at this moment. A cache added later with AddCache starts a
    // reader of its own, so tests call this again after adding one.
    void WaitForIndexes()
    {
        for (size_t i = 0; i < m_Manager->GetCacheCount(); ++i)
            m_Manager->GetCacheAt(static_cast<int32_t>(i))->WaitForIndexRead();
    }

    // The earlier manager is put back before the delete, so that the process does not point at one
    // being destroyed. A second call does nothing.
    void DropManager()
    {
        if (m_Manager == nullptr)
            return;
        ExchangeCachingManager(m_Previous);
        delete m_Manager;
        m_Manager = nullptr;
    }

    std::string DefaultFolder() const { return m_Home + "/" + kCachedAppName; }

    // Keeps the order of the index, least recently used first. Comparing the result with a vector
    // therefore checks the order of eviction as well as the contents.
    static std::vector<std::string> IndexPaths(const Cache& cache)
    {
        std::vector<CacheIndexEntry> entries;
        cache.GetIndexEntries(entries);
        std::vector<std::string> paths;
        for (const CacheIndexEntry& entry : entries)
            paths.emplace_back(entry.path.c_str());
        return paths;
    }

    std::string m_Home;
    CachingManager* m_Manager = nullptr;
    CachingManager* m_Previous = nullptr;
};

// Builds the archive in memory with one text asset, whose text the tests read back to show that
// the bundle works. Whatever reaches the disk comes from the load.
std::vector<uint8_t> WriteCachedStoryBundle()
{
    BundleFixtureBuilder builder("cached");
    const int64_t text = builder.AddTextAsset("Story", "kept on disk");
    builder.AddEntry("assets/story.txt", text, {builder.Local(text)});
    return builder.WriteArchive(BundleArchiveKind::kLz4Chunks);
}

std::string CachedStoryOf(AssetBundle& bundle)
{
    Object* asset = bundle.LoadAsset("story", BundleTestTextAsset::GetClassTypeRecord());
    return asset != nullptr ? static_cast<BundleTestTextAsset*>(asset)->m_Script.c_str() : "<none>";
}

// Drives one whole load: the identity is set before the first byte is fed, the archive goes in as
// one piece, and the load is completed on this thread. The bundle is fetched before Release,
// because the operation may be gone afterwards. It stays loaded until UnloadAllFixtureBundles, and
// so does its hold on the cached version. Null means that the load gave no bundle.
AssetBundle* LoadIntoCache(const char* url, const char* bundleName, const Hash128& hash)
{
    const std::vector<uint8_t> archive = WriteCachedStoryBundle();
    AssetBundleCachingLoadOperation* load =
        CreateAsyncOperation<AssetBundleCachingLoadOperation>(kMemTempAlloc, core::string(url));
    load->SetCacheIdentity(core::string(bundleName), hash);
    EXPECT_TRUE(load->FeedData(archive.data(), archive.size()));
    EXPECT_TRUE(load->FinishData());
    load->CompleteSynchronously();
    AssetBundle* bundle = load->GetAssetBundle();
    load->Release();
    return bundle;
}

// Counts this process's descriptors open on "__lock" files below the folder, and of them those a
// launched program would inherit (no close-on-exec).
size_t CountLockDescriptors(const std::string& folder, size_t& inheritable)
{
    size_t count = 0;
    inheritable = 0;
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return 0;
    while (dirent* entry = readdir(descriptors))
    {
        const int descriptor = atoi(entry->d_name);
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        // The entries "." and ".." are folders and not links, so readlink fails on them and they
        // are skipped here.
        if (length <= 0)
            continue;
        const std::string path(target, static_cast<size_t>(length));
        // Searching backwards from position 0 matches at the start alone, which makes this a
        // prefix test. 7 is the length of "/__lock"; checking the size first keeps the subtraction
        // from wrapping on shorter paths.
        if (path.rfind(folder, 0) != 0 || path.size() < 7 || path.compare(path.size() - 7, 7, "/__lock") != 0)
            continue;
        ++count;
        if ((fcntl(descriptor, F_GETFD) & FD_CLOEXEC) == 0)
            ++inheritable;
    }
    closedir(descriptors);
    return count;
}

constexpr const char kCachedUrl[] = "https://cdn.example/bundles/cached.bundle?v=2";
constexpr const char kCachedHashText[] = "00112233445566778899aabbccddeeff";

TEST_F(CachingManagerTest, ACachingLoadLeavesAVersionThatARestartedManagerFindsAndClearingWaitsForItsBundle)
{
    CachingManager& manager = StartManager();
    const Hash128 hash = CachedHash(kCachedHashText);
    AssetBundle* bundle = LoadIntoCache(kCachedUrl, "", hash);
    ASSERT_NE(bundle, nullptr);
    // With no bundle name given, the folder is named from the URL: its last component is
    // cached.bundle?v=2, which becomes "cached" without query and extension. The hash text names
    // the version folder inside it.
    const std::string version = DefaultFolder() + "/cached/" + kCachedHashText;
    EXPECT_STREQ(bundle->m_DataPath.c_str(), version.c_str());
    EXPECT_TRUE(bundle->m_DataInCache);
    EXPECT_EQ(CachedStoryOf(*bundle), "kept on disk");

    // The version folder holds the data, its info naming it with the time of writing, and the
    // lock this process holds while the bundle is loaded; nothing is left in the write area.
    EXPECT_GT(GetFileLength(core::string((version + "/__data").c_str())), 0u);
    int64_t written = 0;
    CacheFileNameList names;
    ASSERT_TRUE(ReadCacheInfoFile(core::string(version.c_str()), &written, &names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].c_str(), "__data");
    EXPECT_NEAR(static_cast<double>(written), static_cast<double>(GetUnixTime()), 5.0);
    EXPECT_TRUE(IsFileLocked(core::string((version + "/__lock").c_str())));
    EXPECT_EQ(CachedFolderNames(m_Home + "/Temp"), std::vector<std::string>());
    EXPECT_TRUE(manager.IsVersionCached(core::string(kCachedUrl), core::string(), hash));

    // Clearing refuses while the bundle is loaded, and deletes nothing.
    EXPECT_FALSE(manager.ClearCache());
    EXPECT_TRUE(CachedPathExists(version + "/__data"));

    UnloadAllFixtureBundles();
    EXPECT_FALSE(CachedPathExists(version + "/__lock"));
    // Measured after the unload has deleted "__lock", so the sum is "__data" plus "__info". That
    // is what the restarted index has to report as occupied.
    const uint64_t versionSize = GetFileLength(core::string((version + "/__data").c_str())) +
        GetFileLength(core::string((version + "/__info").c_str()));

    // A restart reads the index from disk.
    CachingManager& restarted = StartManager();
    Cache* cache = restarted.GetDefaultCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->IsReady());
    EXPECT_EQ(IndexPaths(*cache), std::vector<std::string>{version});
    EXPECT_EQ(static_cast<uint64_t>(cache->GetOccupied()), versionSize);
    EXPECT_TRUE(restarted.IsVersionCached(core::string(kCachedUrl), core::string(), hash));
    // The URL and the bundle name both lead to the folder "cached", so either finds the version.
    // The zero hash in the next check names another version folder, which does not exist.
    EXPECT_TRUE(restarted.IsVersionCached(core::string(), core::string("cached.bundle"), hash));
    EXPECT_FALSE(restarted.IsVersionCached(core::string(kCachedUrl), core::string(), Hash128()));

    // Nothing holds it now: clearing deletes it.
    EXPECT_TRUE(restarted.ClearCache());
    EXPECT_FALSE(CachedPathExists(version));
    EXPECT_EQ(cache->GetOccupied(), 0);
    EXPECT_FALSE(restarted.IsVersionCached(core::string(kCachedUrl), core::string(), hash));
}

TEST_F(CachingManagerTest, ACachedVersionOpensInPlaceForANewLoadWithoutAByteFedAndIsHeldWhileLoaded)
{
    StartManager();
    const Hash128 hash = CachedHash(kCachedHashText);
    ASSERT_NE(LoadIntoCache(kCachedUrl, "", hash), nullptr);
    UnloadAllFixtureBundles();
    const std::string version = DefaultFolder() + "/cached/" + kCachedHashText;
    ASSERT_FALSE(IsFileLocked(core::string((version + "/__lock").c_str())));

    // Another version of the same bundle is not served.
    AssetBundleCachingLoadOperation* other = CreateAsyncOperation<AssetBundleCachingLoadOperation>(kMemTempAlloc, core::string(kCachedUrl));
    // The URL is the one already cached and only the hash differs, so a hit here would mean that
    // the hash was ignored.
    other->SetCacheIdentity(core::string(), Hash128());
    EXPECT_FALSE(other->IsServedFromCache());
    EXPECT_FALSE(other->OpenCachedVersion());
    other->Cancel();
    other->Release();
    other->Release();

    // The same steps as in LoadIntoCache, with OpenCachedVersion in place of FeedData and
    // FinishData. It is asserted because completing the load makes no sense when neither the cache
    // nor the caller has supplied data.
    AssetBundleCachingLoadOperation* load = CreateAsyncOperation<AssetBundleCachingLoadOperation>(kMemTempAlloc, core::string(kCachedUrl));
    load->SetCacheIdentity(core::string(), hash);
    EXPECT_TRUE(load->IsServedFromCache());
    ASSERT_TRUE(load->OpenCachedVersion());
    load->CompleteSynchronously();
    AssetBundle* bundle = load->GetAssetBundle();
    load->Release();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CachedStoryOf(*bundle), "kept on disk");
    EXPECT_TRUE(bundle->m_DataInCache);
    EXPECT_TRUE(IsFileLocked(core::string((version + "/__lock").c_str())));
    UnloadAllFixtureBundles();
    EXPECT_FALSE(IsFileLocked(core::string((version + "/__lock").c_str())));
}

TEST_F(CachingManagerTest, NoCacheLockIsInheritedByALaunchedProgramWhileABundleIsLoaded)
{
    StartManager();
    ASSERT_NE(LoadIntoCache(kCachedUrl, "", CachedHash(kCachedHashText)), nullptr);
    size_t inheritable = 0;
    // Expecting exactly one gives the next check its meaning: no inheritable descriptor among none
    // would prove nothing. The slash at the end keeps out folders whose names merely start with
    // the same text.
    EXPECT_EQ(CountLockDescriptors(DefaultFolder() + "/", inheritable), 1u);
    EXPECT_EQ(inheritable, 0u);
    // The write folder's lock went with the folder.
    EXPECT_EQ(CountLockDescriptors(m_Home + "/Temp/", inheritable), 0u);
}

TEST_F(CachingManagerTest, ABundleWhoseNameCouldLeaveTheCacheLoadsUncached)
{
    StartManager();
    // The name is used before the URL, and the URL alone would give a usable folder. A load that
    // fell back to the URL after refusing the name would therefore show up as cached.
    for (const char* name : {"../escaped.bundle", "/tmp/absolute.bundle", "a\\b.bundle"})
    {
        SCOPED_TRACE(name);
        AssetBundle* bundle = LoadIntoCache(kCachedUrl, name, CachedHash(kCachedHashText));
        ASSERT_NE(bundle, nullptr);
        EXPECT_FALSE(bundle->m_DataInCache);
        // True when the path starts with "mem:/", the form it has for a bundle kept in memory.
        EXPECT_EQ(std::string(bundle->m_DataPath.c_str()).rfind("mem:/", 0), 0u);
        UnloadAllFixtureBundles();
    }
    EXPECT_FALSE(CachedPathExists(m_Home + "/escaped"));
    EXPECT_FALSE(CachedPathExists(ScratchPath("escaped")));
    // Nothing was written into the cache: its folder was never even made.
    EXPECT_FALSE(CachedPathExists(DefaultFolder()));
}

TEST_F(CachingManagerTest, ABundleTheCacheCannotTakeWarnsAndStillLoadsFromMemory)
{
    const std::string version = DefaultFolder() + "/cached/" + kCachedHashText;
    enum class InPlace
    {
        kNothing,
        kForeignFolder,
        kVersionInUse,
    };
    struct Row
    {
        const char* label;
        bool noRoom;
        InPlace inPlace;
        std::string warning;
    };
    const std::string cannotRemove = "Couldn't remove existing cached file '" + version + "'.";
    const Row rows[] = {
        {"no room", true, InPlace::kNothing, "Not enough space in cache to write file '" + version + "'."},
        // A folder without "__info" at the version's place is not the cache's to replace.
        {"a folder that is no version in its place", false, InPlace::kForeignFolder, cannotRemove},
        // Nor is a version another process has loaded.
        {"a version another process uses in its place", false, InPlace::kVersionInUse, cannotRemove},
    };
    // The rows share one version path and run in order. The folder with mine.txt from the second
    // row is still there in the third, where WriteCachedVersion adds "__data" and "__info" and so
    // turns it into a version.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        CachingManager& manager = StartManager();
        manager.GetDefaultCache()->SetMaximumAvailableDiskSpace(row.noRoom ? 0 : kCacheUnlimitedDiskSpace);
        if (row.inPlace == InPlace::kForeignFolder)
        {
            MakeFolders(version);
            WriteWholeFile(version + "/mine.txt", "not a bundle");
        }
        if (row.inPlace == InPlace::kVersionInUse)
            WriteCachedVersion(version, GetUnixTime(), 16);
        // Started after the version is written, because the child can create the lock file but not
        // its folder. The other rows pass an empty list, so that the checks on the child are the
        // same for each row. The lock is shared, as it would be for a process that has the bundle
        // loaded.
        ForeignLockHolder other(
            row.inPlace == InPlace::kVersionInUse ? std::vector<std::string>{version + "/__lock"} : std::vector<std::string>{},
            true);
        // Begins after the manager has started, so that the messages compared below are those of
        // the load alone.
        LogCapture capture;
        AssetBundle* bundle = LoadIntoCache(kCachedUrl, "", CachedHash(kCachedHashText));
        ASSERT_NE(bundle, nullptr);
        EXPECT_FALSE(bundle->m_DataInCache);
        EXPECT_EQ(std::string(bundle->m_DataPath.c_str()).rfind("mem:/", 0), 0u);
        EXPECT_EQ(CachedStoryOf(*bundle), "kept on disk");
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.warning});
        UnloadAllFixtureBundles();
        if (row.inPlace == InPlace::kVersionInUse)
        {
            EXPECT_EQ(ReadWholeFile(version + "/__data"), std::string(16, 'd'));
        }
        else
        {
            EXPECT_FALSE(CachedPathExists(version + "/__data"));
        }
        if (row.inPlace == InPlace::kForeignFolder)
        {
            EXPECT_EQ(ReadWholeFile(version + "/mine.txt"), "not a bundle");
        }
        // A status of 0 also proves that the child had its lock, since a refused lock makes it
        // exit with 2. Without this, the row with the version in use could pass for the wrong
        // reason.
        EXPECT_EQ(other.Finish(), 0);
        if (row.inPlace == InPlace::kVersionInUse)
        {
            EXPECT_TRUE(manager.ClearCache());
        }
    }
}

TEST_F(CachingManagerTest, AnInfoFileThatIsNoSmallTextFileMakesNoVersionAndBlocksNoReader)
{
    const int64_t now = GetUnixTime();
    const std::string root = DefaultFolder();
    // Valid at its start, then padded past any size an info file has.
    std::string huge = "-1\n" + std::to_string(now) + "\n1\n__data\n";
    // Adds 2 << 20, or 2097152, bytes. The start alone would read as a valid info, so the version
    // is turned down for its length.
    huge += std::string(2 << 20, 'p');
    struct Row
    {
        const char* name;
        bool pipe;
        std::string text;
    };
    const Row rows[] = {
        {"pipe", true, ""},
        {"huge", false, huge},
    };
    for (const Row& row : rows)
    {
        const std::string version = root + "/" + row.name + "/" + kCachedHashText;
        MakeFolders(version);
        WriteWholeFile(version + "/__data", "data");
        if (row.pipe)
        {
            // Opening a pipe for reading normally blocks until somebody opens it for writing, and
            // nobody does here. A reader that opened it that way would hang, and StartManager with
            // it, as it waits for the index.
            ASSERT_EQ(mkfifo((version + "/__info").c_str(), 0644), 0);
        }
        else
        {
            WriteWholeFile(version + "/__info", row.text);
        }
    }
    CachingManager& manager = StartManager();
    EXPECT_TRUE(manager.IsReady());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(manager.IsVersionCached(core::string(), core::string(row.name), CachedHash(kCachedHashText)));
    }
    // Indexed as versions of unknown age, so the first to go.
    std::vector<CacheIndexEntry> entries;
    manager.GetDefaultCache()->GetIndexEntries(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].time, 0);
    EXPECT_EQ(entries[1].time, 0);
}

TEST_F(CachingManagerTest, TheIndexKeepsAnExpiredVersionAnotherProcessStillUses)
{
    // The longest delay is 12960000 seconds, or 150 days; 100 more puts both versions clearly past
    // it.
    const int64_t expired = GetUnixTime() - kCacheMaximumExpirationDelay - 100;
    const std::string used = DefaultFolder() + "/used/" + kCachedHashText;
    const std::string unused = DefaultFolder() + "/unused/" + kCachedHashText;
    WriteCachedVersion(used, expired, 8);
    WriteCachedVersion(unused, expired, 8);
    ForeignLockHolder other({used + "/__lock"}, true);
    ASSERT_TRUE(other.IsHolding());

    // The other process must have its lock before this point, because expired versions are deleted
    // while the index is read. The two versions have the same age and size, so the lock alone
    // decides which one stays.
    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    EXPECT_TRUE(CachedPathExists(used + "/__data"));
    EXPECT_FALSE(CachedPathExists(unused));
    // Indexed at its old time: the first to go once it is free.
    EXPECT_EQ(IndexPaths(cache), std::vector<std::string>{used});
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(manager.ClearExpiration(0));
    EXPECT_FALSE(CachedPathExists(used));
    EXPECT_EQ(cache.GetOccupied(), 0);
}

TEST_F(CachingManagerTest, EvictionClearingAndCleaningSkipWhatAnotherProcessHolds)
{
    const int64_t now = GetUnixTime();
    const std::string held = DefaultFolder() + "/held/" + kCachedHashText;
    const std::string free = DefaultFolder() + "/free/" + kCachedHashText;
    WriteCachedVersion(held, now - 100, 64);
    WriteCachedVersion(free, now - 50, 32);
    // Temporary write folders: one still being written by the other process, two abandoned.
    MakeFolders(m_Home + "/Temp/writing");
    MakeFolders(m_Home + "/Temp/abandoned");
    WriteWholeFile(m_Home + "/Temp/abandoned/__lock", "");
    MakeFolders(m_Home + "/Temp/unlocked");

    // Exclusive locks this time. The child also creates both lock files, which is why "writing" is
    // made without one above.
    ForeignLockHolder other({held + "/__lock", m_Home + "/Temp/writing/__lock"});
    ASSERT_TRUE(other.IsHolding());

    CachingManager& manager = StartManager();
    // Of the temporary folders, the one with a lock file nobody holds and the one with no lock
    // file at all are both taken as abandoned.
    EXPECT_EQ(CachedFolderNames(m_Home + "/Temp"), std::vector<std::string>{"writing"});
    Cache& cache = *manager.GetDefaultCache();
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{held, free}));

    LogCapture capture;
    // Reports success although the held version stays: this call passes over what is in use, while
    // the clearing calls below return false for it.
    EXPECT_TRUE(manager.ClearExpiration(0));
    EXPECT_TRUE(CachedPathExists(held + "/__data"));
    EXPECT_FALSE(CachedPathExists(free));
    EXPECT_EQ(IndexPaths(cache), std::vector<std::string>{held});

    cache.SetMaximumAvailableDiskSpace(0);
    EXPECT_FALSE(cache.MakeSpace(1));
    EXPECT_FALSE(manager.ClearCachedVersion(core::string("held"), CachedHash(kCachedHashText)));
    // The zero hash is the version to keep. No such version exists, so the held one is among those
    // to be cleared and the call has to refuse.
    EXPECT_FALSE(manager.ClearOtherCachedVersions(core::string("held"), Hash128(), false));
    EXPECT_FALSE(manager.ClearCache());
    EXPECT_TRUE(CachedPathExists(held + "/__data"));
    const std::string inUse = std::string("AssetBundle 'held' with hash '") + kCachedHashText + "' is still in use. ";
    // Five calls since the capture began have met the held version, but two messages are expected;
    // the rest must pass over it or refuse without logging. The space at the end belongs to the
    // text.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{inUse, inUse}));

    // Once the other process lets go, the version can be evicted.
    EXPECT_EQ(other.Finish(), 0);
    // With a maximum of 0, even an empty cache has no room for one byte, so MakeSpace may return
    // false after evicting everything. An occupied size of 0 is therefore accepted as well. The
    // call has to come first, as it does the evicting.
    EXPECT_TRUE(cache.MakeSpace(1) || cache.GetOccupied() == 0);
    EXPECT_FALSE(CachedPathExists(held));
    EXPECT_EQ(cache.GetOccupied(), 0);
}

TEST_F(CachingManagerTest, TheIndexDropsExpiredVersionsKeepsTimesPast2038AndOrdersByLastUse)
{
    const int64_t now = GetUnixTime();
    const std::string root = DefaultFolder();
    WriteCachedVersion(root + "/recent/" + kCachedHashText, now - 10, 8);
    WriteCachedVersion(root + "/older/" + kCachedHashText, now - 20, 8);
    // This time does not fit in a signed 32-bit number: cut to 32 bits it would be -192522496, a
    // date before 1970, and the version would be dropped as expired.
    WriteCachedVersion(root + "/future/" + kCachedHashText, 4102444800LL, 8);
    WriteCachedVersion(root + "/expired/" + kCachedHashText, now - kCacheMaximumExpirationDelay - 100, 8);
    // No valid info: time 0, so the first to go.
    MakeFolders(root + "/unknown/" + kCachedHashText);
    WriteWholeFile(root + "/unknown/" + kCachedHashText + "/__info", "5\n7\n1\n__data\n");
    WriteWholeFile(root + "/unknown/" + kCachedHashText + "/__data", "xx");
    // A folder holding only the cache info is no entry.
    WriteWholeFile(root + "/__info", BuildCacheInfoText(now + 1000, 0).c_str());

    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{root + "/unknown/" + kCachedHashText,
                                     root + "/older/" + kCachedHashText, root + "/recent/" + kCachedHashText,
                                     root + "/future/" + kCachedHashText}));
    EXPECT_FALSE(CachedPathExists(root + "/expired/" + kCachedHashText));
    EXPECT_FALSE(manager.IsVersionCached(core::string(), core::string("unknown"), CachedHash(kCachedHashText)));
    EXPECT_TRUE(manager.IsVersionCached(core::string(), core::string("future"), CachedHash(kCachedHashText)));

    // Marking a version used moves it behind those used earlier and rewrites its info.
    ASSERT_TRUE(manager.MarkAsUsed(core::string(), core::string("older"), CachedHash(kCachedHashText)));
    std::vector<CacheIndexEntry> entries;
    cache.GetIndexEntries(entries);
    ASSERT_EQ(entries.size(), 4u);
    // Index 2 and not the end: the order is now unknown, recent, older, future, because the time
    // of "future" still lies beyond the moment of marking.
    EXPECT_STREQ(entries[2].path.c_str(), (root + "/older/" + kCachedHashText).c_str());
    int64_t marked = 0;
    ASSERT_TRUE(ReadCacheInfoFile(entries[2].path, &marked, nullptr));
    EXPECT_GE(marked, now);
}

TEST_F(CachingManagerTest, StartUpDeletesTheVersionsOfExpiredCacheFoldersButNothingElse)
{
    const int64_t now = GetUnixTime();
    const std::string expired = m_Home + "/Other_App";
    WriteCachedVersion(expired + "/old/" + kCachedHashText, now - 100, 8);
    // An expiration time of 1 is one second after the start of 1970, so the cache folder has long
    // expired. The version in it is only 100 seconds old, so it is the folder's own info that
    // condemns it.
    WriteWholeFile(expired + "/__info", BuildCacheInfoText(1, 0).c_str());
    WriteWholeFile(expired + "/notes.txt", "the user's own file");
    const std::string emptied = m_Home + "/Gone_App";
    WriteCachedVersion(emptied + "/old/" + kCachedHashText, now - 100, 8);
    WriteWholeFile(emptied + "/__info", BuildCacheInfoText(1, 0).c_str());
    // Expires in 2100: a 32-bit reading would see a date in the past and delete it.
    const std::string later = m_Home + "/Later_App";
    WriteCachedVersion(later + "/kept/" + kCachedHashText, now - 100, 8);
    WriteWholeFile(later + "/__info", BuildCacheInfoText(4102444800LL, 0).c_str());

    CachingManager& manager = StartManager();
    // The version, its bundle folder and the cache's "__info" are gone, and the user's file alone
    // keeps the folder itself alive. Gone_App has no such file and disappears as a whole.
    EXPECT_EQ(CachedFolderNames(expired), std::vector<std::string>{"notes.txt"});
    EXPECT_FALSE(CachedPathExists(emptied));
    EXPECT_TRUE(CachedPathExists(later + "/kept/" + kCachedHashText + "/__data"));
    const CacheList& folders = manager.GetCacheFolderList();
    std::vector<std::string> names;
    for (const Cache* cache : folders)
        names.emplace_back(cache->GetName().c_str());
    // Sorted because the order of the folder list is not what this test checks.
    std::sort(names.begin(), names.end());
    // The default cache's folder was never made, so it is not among them.
    EXPECT_EQ(names, (std::vector<std::string>{"Later_App", "Other_App"}));
}

// A cache info another player left damaged, or cut short by a crash, states no expiration: the
// cache is not expired by it.
TEST_F(CachingManagerTest, ACacheInfoThatDoesNotReadAsATimeExpiresNothingAtStartUp)
{
    const int64_t now = GetUnixTime();
    // "17" stands for a time cut off after two digits. Taken as a number it would mean 17 seconds
    // after the start of 1970, and the version in that folder would be deleted as expired.
    const std::pair<const char*, const char*> caches[] = {
        {"Damaged_App", "\xff\xfe garbage\n1\n0\n"},
        {"Cut_App", "17"},
        {"Empty_App", ""},
    };
    for (const auto& [name, info] : caches)
    {
        WriteCachedVersion(m_Home + "/" + name + "/kept/" + kCachedHashText, now - 100, 8);
        WriteWholeFile(m_Home + "/" + name + "/__info", info);
    }
    StartManager();
    for (const auto& [name, info] : caches)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CachedPathExists(m_Home + "/" + name + "/kept/" + kCachedHashText + "/__data"));
    }
}

TEST_F(CachingManagerTest, AReadOnlyCacheIsNeverWrittenToNorDeletedFrom)
{
    const int64_t now = GetUnixTime();
    const std::string shared = ScratchPath("shared");
    const std::string version = shared + "/old/" + kCachedHashText;
    WriteCachedVersion(version, now - 100, 8);
    // Kept so that the text can be compared at the end: MarkAsUsed rewrites this file in a
    // writable cache.
    const std::string info = ReadWholeFile(version + "/__info");

    CachingManager& manager = StartManager();
    const int32_t handle = manager.AddCache(core::string(shared.c_str()), true);
    WaitForIndexes();
    Cache* cache = manager.FindCacheByHandle(handle);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(IndexPaths(*cache), std::vector<std::string>{version});

    EXPECT_FALSE(manager.SetCurrentCacheForWriting(cache));
    EXPECT_EQ(manager.GetCurrentCacheForWriting(), manager.GetDefaultCache());
    // The calls below report success although they change nothing here, so their results cannot
    // show that the folder was left alone. The file checks at the end do that.
    EXPECT_TRUE(manager.ClearExpiration(0));
    EXPECT_TRUE(manager.ClearCachedVersion(core::string("old"), CachedHash(kCachedHashText)));
    EXPECT_TRUE(manager.ClearOtherCachedVersions(core::string("old"), Hash128(), false));
    EXPECT_TRUE(manager.MarkAsUsed(core::string(), core::string("old"), CachedHash(kCachedHashText)));
    // The lock is granted without a "__lock" file. The last check lists "__data" and "__info"
    // alone, but it runs after the unlock, so it shows that nothing was left behind.
    EXPECT_TRUE(cache->LockVersion(core::string(version.c_str())));
    EXPECT_TRUE(cache->UnlockVersion(core::string(version.c_str())));
    EXPECT_TRUE(manager.ClearCache());
    SetCacheExpirationDelay(*cache, 60);

    EXPECT_EQ(ReadWholeFile(version + "/__info"), info);
    // Setting the expiration delay stores an "__info" in the folder of a writable cache; its
    // absence here shows that the read-only one was skipped.
    EXPECT_EQ(CachedFolderNames(shared), std::vector<std::string>{"old"});
    EXPECT_EQ(CachedFolderNames(version), (std::vector<std::string>{"__data", "__info"}));
}

TEST_F(CachingManagerTest, ClearingAnAddedCacheDeletesOnlyItsVersionFolders)
{
    const std::string folder = ScratchPath("documents");
    WriteCachedVersion(folder + "/old/" + kCachedHashText, GetUnixTime() - 100, 8);
    MakeFolders(folder + "/photos");
    WriteWholeFile(folder + "/photos/holiday.jpg", "not a bundle");
    WriteWholeFile(folder + "/letter.txt", "keep me");

    CachingManager& manager = StartManager();
    manager.AddCache(core::string(folder.c_str()), false);
    WaitForIndexes();
    EXPECT_TRUE(manager.ClearCache());
    EXPECT_EQ(CachedFolderNames(folder), (std::vector<std::string>{"letter.txt", "photos"}));
    EXPECT_EQ(ReadWholeFile(folder + "/photos/holiday.jpg"), "not a bundle");
    // Eviction of the entry that is no version leaves it too.
    EXPECT_TRUE(manager.ClearExpiration(-1000000));
    EXPECT_EQ(ReadWholeFile(folder + "/photos/holiday.jpg"), "not a bundle");
}

// Only folders whose version info reads as one are versions; of the rest of the cache folder,
// clearing removes just the bundle folders it emptied itself.
TEST_F(CachingManagerTest, ClearingKeepsFoldersThatAreNoVersionsAndRemovesOnlyTheBundleFoldersItEmptied)
{
    const std::string root = DefaultFolder();
    WriteCachedVersion(root + "/old/" + kCachedHashText, GetUnixTime() - 100, 8);
    // A bundle name holding "/" nests its folders.
    WriteCachedVersion(root + "/group/sub/" + kCachedHashText, GetUnixTime() - 100, 8);
    MakeFolders(root + "/notes");
    WriteWholeFile(root + "/notes/__info", "shopping list\n");
    WriteWholeFile(root + "/notes/todo.txt", "milk");
    MakeFolders(root + "/photos/album");

    CachingManager& manager = StartManager();
    EXPECT_TRUE(manager.ClearCache());
    // Deleting the version empties "sub", and removing "sub" empties "group", so both levels go,
    // as "old" does. "photos/album" was empty from the start and stays, because clearing did not
    // empty it.
    EXPECT_EQ(CachedFolderNames(root), (std::vector<std::string>{"notes", "photos"}));
    EXPECT_EQ(ReadWholeFile(root + "/notes/__info"), "shopping list\n");
    EXPECT_EQ(ReadWholeFile(root + "/notes/todo.txt"), "milk");
    EXPECT_EQ(CachedFolderNames(root + "/photos"), std::vector<std::string>{"album"});
}

TEST_F(CachingManagerTest, TheSearchOrderAndTheCacheForWritingFollowTheListOperations)
{
    CachingManager& manager = StartManager();
    Cache* defaultCache = manager.GetDefaultCache();
    // The backslash is there to be turned into a slash, which gives the cache the name "sub"
    // instead of one long last component.
    const int32_t first = manager.AddCache(core::string((ScratchPath("first") + "\\sub").c_str()), false);
    const int32_t second = manager.AddCache(core::string(ScratchPath("second").c_str()), false);
    Cache* a = manager.FindCacheByHandle(first);
    Cache* b = manager.FindCacheByHandle(second);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(a->GetPath().c_str(), (ScratchPath("first") + "/sub").c_str());
    EXPECT_STREQ(a->GetName().c_str(), "sub");

    // Found by path whatever the case of its letters or its separators.
    std::string shouted = ScratchPath("FIRST") + "\\SUB";
    EXPECT_EQ(manager.GetCacheByPath(core::string(shouted.c_str())), a);

    // The list starts as default, first, second. This call makes it first, second, default; moving
    // the default before first restores the starting order. Moving a cache before itself, in
    // between, must change nothing.
    manager.MoveCacheAfter(defaultCache, b);
    EXPECT_EQ(manager.GetCacheIndexByHandle(first), 0);
    EXPECT_EQ(manager.GetCacheIndexByHandle(second), 1);
    EXPECT_EQ(manager.GetCacheIndexByHandle(defaultCache->GetHandle()), 2);
    manager.MoveCacheBefore(a, a);
    manager.MoveCacheBefore(defaultCache, a);
    EXPECT_EQ(manager.GetCacheIndexByHandle(defaultCache->GetHandle()), 0);
    EXPECT_EQ(manager.GetCacheIndexByHandle(first), 1);

    EXPECT_TRUE(manager.SetCurrentCacheForWriting(b));
    LogCapture capture;
    // The cache being removed is the one for writing, so that role has to fall back to the default
    // cache. b must not be used after this.
    EXPECT_TRUE(manager.RemoveCache(manager.GetCacheIndexByHandle(second)));
    EXPECT_EQ(manager.GetCurrentCacheForWriting(), defaultCache);
    EXPECT_EQ(manager.FindCacheByHandle(second), nullptr);
    EXPECT_FALSE(manager.RemoveCache(manager.GetCacheIndexByHandle(defaultCache->GetHandle())));
    EXPECT_FALSE(manager.RemoveCache(99));
    // A single message for two refusals: the default cache is refused with a message, the index
    // out of range without one.
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Cannot remove the default cache."});
    EXPECT_EQ(manager.GetCacheCount(), 2u);
    // The added cache reads its index on a thread of its own.
    WaitForIndexes();
    EXPECT_TRUE(manager.IsReady());
}

TEST_F(CachingManagerTest, TheExpirationDelayIsCappedAndStoredWithTheExpirationTime)
{
    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    // The default cache's folder is not made at start-up, and the info file needs a folder to be
    // written into.
    MakeFolders(DefaultFolder());
    LogCapture capture;
    // 40000 seconds above the limit of 12960000, so the value is lowered and the message appears.
    // The expiration time stored in the file is counted from now with the lowered delay.
    SetCacheExpirationDelay(cache, 13000000);
    EXPECT_EQ(cache.GetExpirationDelay(), kCacheMaximumExpirationDelay);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Cache expiration may not be higher then 12960000"});
    const std::string text = ReadWholeFile(DefaultFolder() + "/__info");
    const CacheInfoFields fields = ParseCacheInfoText(text.data(), text.size());
    ASSERT_TRUE(fields.complete);
    EXPECT_EQ(fields.expirationTime, cache.GetExpirationTime());
    EXPECT_NEAR(static_cast<double>(fields.expirationTime), static_cast<double>(GetUnixTime() + 12960000), 5.0);
}

TEST_F(CachingManagerTest, AVersionUnderItsOlderNameMovesIntoTheCacheForWriting)
{
    // The digest that GetLegacyCacheFolderName gives for the URL below with a zero hash. It lies
    // directly in the cache folder, with no bundle folder above it.
    const std::string legacy = DefaultFolder() + "/1bf000f1e37ebdc4da287fef4f8ee6eda0f0cc57";
    WriteCachedVersion(legacy, GetUnixTime() - 100, 8);
    CachingManager& manager = StartManager();
    // The question itself does the move: looking up the version finds the older folder and moves
    // it to "a", from a.bundle without its query and extension, under the 32 zeros of the hash.
    EXPECT_TRUE(manager.IsVersionCached(core::string("http://host/files/a.bundle?x=1"), core::string(), Hash128()));
    EXPECT_FALSE(CachedPathExists(legacy));
    EXPECT_TRUE(CachedPathExists(DefaultFolder() + "/a/00000000000000000000000000000000/__data"));
}

TEST_F(CachingManagerTest, CachedVersionsAreListedOnceInTheOrderOfTheirLittleEndianWords)
{
    // As little-endian words the first is 1 and the second, with its 1 in the next byte, is 256.
    // Comparing the texts or the bytes in order would put them the other way round.
    const char* low = "01000000000000000000000000000000";
    const char* high = "00010000000000000000000000000000";
    WriteCachedVersion(DefaultFolder() + "/multi/" + high, GetUnixTime(), 4);
    WriteCachedVersion(DefaultFolder() + "/multi/" + low, GetUnixTime(), 4);
    const std::string other = ScratchPath("other");
    WriteCachedVersion(other + "/multi/" + low, GetUnixTime(), 4);
    CachingManager& manager = StartManager();
    // The added cache holds the version "low" a second time, which must not show up twice in the
    // list.
    manager.AddCache(core::string(other.c_str()), true);
    CachedVersionList versions;
    manager.GetCachedVersions(core::string("multi.bundle"), versions);
    std::vector<std::string> texts;
    for (const Hash128& hash : versions)
        texts.emplace_back(Hash128ToString(hash).c_str());
    EXPECT_EQ(texts, (std::vector<std::string>{low, high}));
}

class CachingManagerConcurrency : public CachingManagerTest
{
protected:
    // Versions enough that the reader is still walking them when the main thread acts.
    std::vector<std::string> WriteManyVersions(size_t count)
    {
        std::vector<std::string> versions;
        for (size_t i = 0; i < count; ++i)
        {
            versions.push_back(DefaultFolder() + "/many" + std::to_string(i) + "/" + kCachedHashText);
            // The times repeat every seven versions, so many entries share one and the index has
            // to keep entries of equal time apart. Each version has a bundle folder of its own.
            WriteCachedVersion(versions.back(), GetUnixTime() - 1000 + static_cast<int64_t>(i % 7), 16);
        }
        return versions;
    }
};

TEST_F(CachingManagerConcurrency, ClearingWhileTheIndexIsReadStopsTheReaderAndDeletesEveryVersion)
{
    const std::vector<std::string> versions = WriteManyVersions(300);
    // Returns without waiting, so the reader may still be filling the index during the calls
    // below.
    CachingManager& manager = StartManager(false);
    Cache& cache = *manager.GetDefaultCache();
    // The main thread uses the index while the reader fills it.
    for (int i = 0; i < 50; ++i)
    {
        std::vector<CacheIndexEntry> entries;
        cache.GetIndexEntries(entries);
        // The results are ignored on purpose: how far the reader has got differs from run to run.
        // What counts is that the calls and the reader can share the index.
        cache.LockVersion(core::string(versions[i].c_str()));
        cache.UnlockVersion(core::string(versions[i].c_str()));
        cache.MakeSpace(0);
    }
    EXPECT_TRUE(manager.ClearCache());
    // Ready even if the reader was stopped before its end, so a cleared cache does not stay in the
    // reading state.
    EXPECT_TRUE(cache.IsReady());
    EXPECT_EQ(cache.GetOccupied(), 0);
    EXPECT_EQ(IndexPaths(cache), std::vector<std::string>());
    for (const std::string& version : versions)
        EXPECT_FALSE(CachedPathExists(version)) << version;
}

TEST_F(CachingManagerConcurrency, AManagerDestroyedWhileItsReadersRunStopsThemAndReleasesItsLocks)
{
    const std::vector<std::string> versions = WriteManyVersions(300);
    CachingManager& manager = StartManager(false);
    // A second cache over the same folder gives two readers on the same files when the manager is
    // destroyed. It is read-only, so it neither locks nor deletes there.
    manager.AddCache(core::string(DefaultFolder().c_str()), true);
    // Locked and left so: destroying the manager has to release this lock and delete its file, as
    // the check after DropManager shows.
    manager.GetDefaultCache()->LockVersion(core::string(versions[0].c_str()));
    DropManager();
    EXPECT_FALSE(CachedPathExists(versions[0] + "/__lock"));
    // Whatever the readers reached, every version is still there, and a new manager indexes all.
    CachingManager& restarted = StartManager();
    EXPECT_EQ(IndexPaths(*restarted.GetDefaultCache()).size(), versions.size());
}

TEST_F(CachingManagerTest, TheReaderAndAWriterMeetingOneVersionIndexItOnceAndOnlyWhileItExists)
{
    // The reader lists the folder first and indexes later: a version cleared in between must not
    // come back as an entry whose bytes count against the cache for good.
    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    const std::string version = DefaultFolder() + "/gone/" + kCachedHashText;
    WriteCachedVersion(version, GetUnixTime(), 4);
    EXPECT_TRUE(manager.ClearCachedVersion(core::string("gone"), CachedHash(kCachedHashText)));
    // Stands in for the reader arriving late with a path it listed before the version was cleared.
    // The folder is gone, so the call must add neither an entry nor the 100 bytes.
    cache.AddIndexEntry(core::string(version.c_str()), 100);
    EXPECT_EQ(IndexPaths(cache), std::vector<std::string>());
    EXPECT_EQ(cache.GetOccupied(), 0);

    // A version written while the reader runs is indexed by the writer and may be met by the
    // reader too: it is one entry, its bytes counted once.
    WriteCachedVersion(version, GetUnixTime(), 4);
    cache.AddIndexEntry(core::string(version.c_str()), 100);
    // The second size replaces the first: the total goes from 100 to 60, where adding a second
    // entry would give 160.
    cache.AddIndexEntry(core::string(version.c_str()), 60);
    EXPECT_EQ(IndexPaths(cache), std::vector<std::string>{version});
    EXPECT_EQ(cache.GetOccupied(), 60);
}

TEST_F(CachingManagerTest, AVersionLockedTwiceKeepsOneLockFileUntilItIsUnlocked)
{
    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    const std::string version = DefaultFolder() + "/locked/" + kCachedHashText;
    WriteCachedVersion(version, GetUnixTime(), 4);
    const core::string path(version.c_str());
    EXPECT_TRUE(cache.LockVersion(path));
    EXPECT_TRUE(cache.LockVersion(path));
    EXPECT_TRUE(IsFileLocked(core::string((version + "/__lock").c_str())));
    // Locks are not counted: this one call undoes both of the above and deletes the file, so a
    // further unlock finds nothing and returns false.
    EXPECT_TRUE(manager.UnlockVersion(path));
    EXPECT_FALSE(CachedPathExists(version + "/__lock"));
    EXPECT_FALSE(manager.UnlockVersion(path));
}

TEST_F(CachingManagerTest, AVersionTwoProcessesUseStaysLockedUntilBothLetGo)
{
    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    const Hash128 hash = CachedHash(kCachedHashText);
    struct Case
    {
        const char* name;
        bool otherShares;
    };
    // The other process uses the version as this one does (shared), or holds it alone.
    for (const Case& test : {Case{"shared", true}, Case{"exclusive", false}})
    {
        SCOPED_TRACE(test.name);
        const std::string version = DefaultFolder() + "/" + test.name + "/" + kCachedHashText;
        WriteCachedVersion(version, GetUnixTime(), 4);
        ForeignLockHolder other({version + "/__lock"}, test.otherShares);
        ASSERT_TRUE(other.IsHolding());
        const core::string path(version.c_str());
        // Both calls report success even beside an exclusive holder. Their results therefore do
        // not tell whether this process really shared the lock; the checks that follow look at the
        // file.
        EXPECT_TRUE(cache.LockVersion(path));
        EXPECT_TRUE(cache.UnlockVersion(path));
        // Letting go here must leave the other process's lock in place.
        EXPECT_TRUE(IsFileLocked(core::string((version + "/__lock").c_str())));
        LogCapture capture;
        EXPECT_FALSE(manager.ClearCachedVersion(core::string(test.name), hash));
        EXPECT_TRUE(CachedPathExists(version + "/__data"));
        EXPECT_EQ(other.Finish(), 0);
        EXPECT_TRUE(manager.ClearCachedVersion(core::string(test.name), hash));
        EXPECT_FALSE(CachedPathExists(version));
    }
    // Two users at once: each holds a lock, and only the last to let go deletes the file.
    const std::string version = DefaultFolder() + "/both/" + kCachedHashText;
    WriteCachedVersion(version, GetUnixTime(), 4);
    const core::string path(version.c_str());
    ASSERT_TRUE(cache.LockVersion(path));
    ForeignLockHolder other({version + "/__lock"}, true);
    // The child takes its lock without waiting, so holding it proves that the lock this process
    // has on the version is a shared one. When the child exits, its lock goes but the file stays
    // for this process to delete.
    EXPECT_TRUE(other.IsHolding());
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(cache.UnlockVersion(path));
    EXPECT_FALSE(CachedPathExists(version + "/__lock"));
}
} // namespace

TEST_F(CachingManagerTest, TouchingAFolderMakesItTheNewestEntryAndDatesTheFolderNow)
{
    CachingManager& manager = StartManager();
    Cache& cache = *manager.GetDefaultCache();
    const int64_t now = GetUnixTime();
    const std::string older = DefaultFolder() + "/older/" + kCachedHashText;
    const std::string newer = DefaultFolder() + "/newer/" + kCachedHashText;
    WriteCachedVersion(older, now - 100, 4);
    WriteCachedVersion(newer, now - 50, 4);
    cache.AddIndexEntry(core::string(older.c_str()), 4);
    cache.AddIndexEntry(core::string(newer.c_str()), 4);
    // AddIndexEntry takes a path and a size but no time, so the two times are set separately to
    // fix the starting order.
    cache.UpdateEntryTime(core::string(older.c_str()), now - 100);
    cache.UpdateEntryTime(core::string(newer.c_str()), now - 50);
    ASSERT_EQ(IndexPaths(cache), (std::vector<std::string>{older, newer}));
    // The folder's own time, set back so the touch shows.
    struct timespec times[2] = {{now - 1000, 0}, {now - 1000, 0}};
    // Sets both the access and the modification time of the folder 1000 seconds back. Creating the
    // files in it has just dated it now, so without this the last check would pass even if the
    // touch did nothing.
    ASSERT_EQ(0, utimensat(AT_FDCWD, older.c_str(), times, 0));

    cache.TouchFolder(core::string(older.c_str()));
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{newer, older}));
    struct stat status = {};
    ASSERT_EQ(0, stat(older.c_str(), &status));
    // One second of slack, because the times a file system stamps can lag slightly behind the
    // system clock.
    EXPECT_GE(status.st_mtime, now - 1);
}
