// The Cache and Caching bindings over a cache manager of a scratch per-user folder: handles of
// removed caches stay invalid and are never given out again, the expiration delay is capped with
// its report, the free space never goes below 0, and the list answers by position and folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// Takes the name with its class, such as Cache::IsValidInternal, because the registrar covers both
// Cache and Caching. A missing binding fails the test but still returns null.
template<class Function>
Function* CachingBinding(const std::string& name)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterCachingBindings, "QueltEngine." + name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

class CachingBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        // A fatal failure here ends SetUp before a manager is made on an empty path, and the test
        // body is then skipped.
        ASSERT_FALSE(m_Scratch.Path().empty());
        m_Manager = new CachingManager(core::string(m_Scratch.Path().c_str()), core::string("CachingBindings"));
        // The bindings take no manager argument, so the test's manager has to be the current one;
        // the one it replaces is kept for TearDown.
        m_Previous = ExchangeCachingManager(m_Manager);
        // Caches that the manager lists from the start read their indexes too; waiting here lets
        // each test begin with those reads finished.
        for (size_t i = 0; i < m_Manager->GetCacheCount(); ++i)
            m_Manager->GetCacheAt(static_cast<int32_t>(i))->WaitForIndexRead();
    }

    void TearDown() override
    {
        // The previous manager goes back before the delete, so the current manager is never a
        // destroyed one. The file system is released last, as it was made first.
        ExchangeCachingManager(m_Previous);
        delete m_Manager;
        m_FileSystem.Release();
    }

    // A new cache on a fresh folder of the scratch folder, its index read; its handle. (The
    // binding that adds one converts a managed path: the player's checks call it.)
    int32_t AddScratchCache(const std::string& name, bool readOnly = false)
    {
        const std::string folder = m_Scratch.Path() + "/" + name;
        // The result is not needed: a folder that already exists serves as well, which matters
        // when a test adds the same name twice.
        mkdir(folder.c_str(), 0755);
        const int32_t added = m_Manager->AddCache(core::string(folder.c_str()), readOnly);
        m_Manager->FindCacheByHandle(added)->WaitForIndexRead();
        return added;
    }

    ScratchFolder m_Scratch{"QueltCachingBindings"};
    CachingManager* m_Manager = nullptr;
    CachingManager* m_Previous = nullptr;
    TestFileSystem m_FileSystem;
};

TEST_F(CachingBindingsTest, ARemovedCachesHandleStaysInvalidAndANewCacheNeverGetsIt)
{
    auto isValid = CachingBinding<bool(int32_t)>("Cache::IsValidInternal");
    auto index = CachingBinding<int32_t(int32_t)>("Cache::GetIndexInternal");
    auto remove = CachingBinding<bool(const int32_t*)>("Caching::INTERNAL_CALL_RemoveCache");
    auto count = CachingBinding<int32_t()>("Caching::get_cacheCount");
    auto defaultCache = CachingBinding<void(int32_t*)>("Caching::INTERNAL_get_defaultCache");

    // Counts and positions are checked relative to this number, since the manager may list caches
    // of its own. With 1 listed, the new cache sits at index 1 and the count becomes 2.
    const int32_t listed = count();
    const int32_t first = AddScratchCache("First");
    EXPECT_TRUE(isValid(first));
    EXPECT_EQ(index(first), listed);
    EXPECT_EQ(count(), listed + 1);
    EXPECT_TRUE(remove(&first));
    EXPECT_FALSE(isValid(first));
    EXPECT_EQ(index(first), -1);
    EXPECT_EQ(count(), listed);

    // The same folder again, so a handle derived from the path, or from the position that was just
    // freed, would repeat and fail the next check.
    const int32_t second = AddScratchCache("First");
    EXPECT_NE(second, first);
    EXPECT_TRUE(isValid(second));
    EXPECT_FALSE(isValid(first));

    // The default cache's handle comes back through the pointer; it must survive the refused
    // removal below.
    int32_t fallback = -1;
    defaultCache(&fallback);
    {
        LogCapture capture;
        EXPECT_FALSE(remove(&fallback));
        EXPECT_EQ(capture.CountContaining("Cannot remove the default cache."), 1u);
    }
    EXPECT_TRUE(isValid(fallback));
}

TEST_F(CachingBindingsTest, TheExpirationDelayIsCappedWithItsReportAndTheFreeSpaceNeverNegative)
{
    auto getDelay = CachingBinding<int32_t(int32_t)>("Cache::GetExpirationDelay");
    auto setDelay = CachingBinding<void(int32_t, int32_t)>("Cache::SetExpirationDelay");
    auto setMaximum = CachingBinding<void(int32_t, int64_t)>("Cache::SetMaximumDiskSpaceAvailableInternal");
    auto spaceFree = CachingBinding<int64_t(int32_t)>("Cache::GetSpaceFreeInternal");
    auto legacyDelay = CachingBinding<int32_t()>("Caching::get_expirationDelay");
    auto setLegacyDelay = CachingBinding<void(int32_t)>("Caching::set_expirationDelay");

    const int32_t cache = AddScratchCache("Delays");
    // A new cache already has the highest delay allowed. After the capped write below the value
    // therefore looks the same, and the report is what shows that the cap was applied.
    EXPECT_EQ(getDelay(cache), 12960000);
    {
        LogCapture capture;
        // One above the limit, the smallest value that has to be capped.
        setDelay(cache, 12960001);
        EXPECT_EQ(capture.CountContaining("Cache expiration may not be higher then 12960000"), 1u);
    }
    EXPECT_EQ(getDelay(cache), 12960000);
    setDelay(cache, 60);
    EXPECT_EQ(getDelay(cache), 60);

    // The legacy property acts on the current cache for writing, and is capped the same way.
    {
        LogCapture capture;
        setLegacyDelay(2000000000);
        EXPECT_EQ(capture.CountContaining("Cache expiration may not be higher then 12960000"), 1u);
    }
    EXPECT_EQ(legacyDelay(), 12960000);
    // The cache for writing is not the one added here, so the legacy setter must leave this
    // cache's 60 alone.
    EXPECT_EQ(getDelay(cache), 60);

    // The cache holds nothing, so its free space equals the maximum: 0 gives 0 and 5000 gives
    // 5000, while -100 must answer 0 and not a negative number.
    setMaximum(cache, 0);
    EXPECT_EQ(spaceFree(cache), 0);
    setMaximum(cache, -100);
    EXPECT_EQ(spaceFree(cache), 0);
    setMaximum(cache, 5000);
    EXPECT_EQ(spaceFree(cache), 5000);
}

TEST_F(CachingBindingsTest, TheListAnswersByPositionMovesInOrderAndIsReadyOnceEveryIndexIsRead)
{
    auto at = CachingBinding<void(int32_t, int32_t*)>("Caching::INTERNAL_CALL_GetCacheAt");
    auto index = CachingBinding<int32_t(int32_t)>("Cache::GetIndexInternal");
    auto before = CachingBinding<void(const int32_t*, const int32_t*)>("Caching::INTERNAL_CALL_MoveCacheBefore");
    auto after = CachingBinding<void(const int32_t*, const int32_t*)>("Caching::INTERNAL_CALL_MoveCacheAfter");
    auto ready = CachingBinding<bool()>("Caching::get_ready");
    auto isReadOnly = CachingBinding<bool(int32_t)>("Cache::IsReadonlyInternal");

    const int32_t a = AddScratchCache("A");
    const int32_t b = AddScratchCache("B", true);
    EXPECT_TRUE(isReadOnly(b));
    EXPECT_TRUE(ready());
    int32_t found = -1;
    at(index(a), &found);
    EXPECT_EQ(found, a);

    const int32_t aIndex = index(a);
    // Moving a cache before itself must leave the list as it was.
    before(&a, &a);
    EXPECT_EQ(index(a), aIndex);
    // The order A, B becomes B, A: B takes A's old index and A moves up by one. Moving B after A
    // then restores the first order.
    before(&b, &a);
    EXPECT_EQ(index(b), aIndex);
    EXPECT_EQ(index(a), aIndex + 1);
    after(&b, &a);
    EXPECT_EQ(index(a), aIndex);
    EXPECT_EQ(index(b), aIndex + 1);
}

// Each of the two clearing calls reaches its own operation: the one without an argument clears,
// the one with seconds expires only what is older.
TEST_F(CachingBindingsTest, ClearCacheClearsAndClearCacheExpirationExpiresOnlyOlderVersions)
{
    auto clear = CachingBinding<bool()>("Caching::ClearCache");
    auto expire = CachingBinding<bool(int32_t)>("Caching::ClearCacheExpiration");
    // The lookup reports a missing binding without stopping the test, so these assertions end it
    // before a null function is called.
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(expire, nullptr);

    const std::string folder = m_Scratch.Path() + "/Versions";
    const int64_t now = GetUnixTime();
    const std::string old = folder + "/old/00112233445566778899aabbccddeeff";
    const std::string recent = folder + "/recent/00112233445566778899aabbccddeeff";
    // One version is 1000 seconds old and the other 10, so the limit of 500 used below falls
    // between them.
    for (const auto& [version, time] : {std::pair<std::string, int64_t>{old, now - 1000}, {recent, now - 10}})
    {
        ASSERT_TRUE(CreateDirectoryRecursive(core::string(version.c_str())));
        std::ofstream(version + "/__data") << "data";
        CacheFileNameList names;
        names.emplace_back("__data");
        // Both versions are written to disk just now, so the time in this text, not the age of the
        // files, is what makes the first one old.
        std::ofstream(version + "/__info") << BuildVersionInfoText(names, time).c_str();
    }
    // Added only once both versions are on disk, so that the index read finds them; the wait makes
    // sure it has finished before anything expires.
    const int32_t added = m_Manager->AddCache(core::string(folder.c_str()), false);
    m_Manager->FindCacheByHandle(added)->WaitForIndexRead();

    EXPECT_TRUE(expire(500));
    // A nonzero answer from access means that the version folder itself is gone, not just its
    // data.
    EXPECT_NE(access(old.c_str(), F_OK), 0);
    EXPECT_EQ(access(recent.c_str(), F_OK), 0);
    // The recent version survived the expiration, so its removal now can only be the work of the
    // clearing call.
    EXPECT_TRUE(clear());
    EXPECT_NE(access(recent.c_str(), F_OK), 0);
}
} // namespace
