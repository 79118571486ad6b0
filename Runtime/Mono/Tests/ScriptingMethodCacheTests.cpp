// The process-wide method lookup by class and name: names whose 32-bit hashes collide must each
// find their own method (or none), absent methods are remembered, the table grows, and a reload
// of the assemblies empties it.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingMethodCache.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
class ScriptingMethodCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        ClearScriptingMethodCache();
    }
    void TearDown() override { ClearScriptingMethodCache(); }

    static std::string Found(const char* className, const char* methodName)
    {
        ScriptingMethodPtr method = FindScriptingMethodCached(TestScriptClass(className), methodName);
        return method != nullptr ? GetScriptingMethodName(method) : "";
    }
};
} // namespace

TEST_F(ScriptingMethodCacheTest, NamesWithOneHashEachFindTheirOwnMethod)
{
    // The fixture's names really collide, or this test shows nothing.
    ASSERT_EQ(HashScriptingMethodName("Ping131866", 10), HashScriptingMethodName("Ping40455", 9));
    ASSERT_EQ(HashScriptingMethodName("Ping131865", 10), HashScriptingMethodName("Ping40454", 9));

    struct Lookup
    {
        const char* className;
        const char* name;
        const char* expected; // "" for no method
    };
    const Lookup sequences[][3] = {
        // Either name first: the second, a hit on the first one's entry, must not take its method.
        {{"CacheCollidingNames", "Ping131866", "Ping131866"}, {"CacheCollidingNames", "Ping40455", "Ping40455"},
            {"CacheCollidingNames", "Ping131866", "Ping131866"}},
        {{"CacheCollidingNames", "Ping40455", "Ping40455"}, {"CacheCollidingNames", "Ping131866", "Ping131866"},
            {"CacheCollidingNames", "Ping40455", "Ping40455"}},
        // A remembered absence must not hide a colliding name that exists, nor the other way round.
        {{"CacheCollidingMissing", "Ping40454", ""}, {"CacheCollidingMissing", "Ping131865", "Ping131865"},
            {"CacheCollidingMissing", "Ping40454", ""}},
        {{"CacheCollidingMissing", "Ping131865", "Ping131865"}, {"CacheCollidingMissing", "Ping40454", ""},
            {"CacheCollidingMissing", "Ping131865", "Ping131865"}},
    };
    int sequenceIndex = 0;
    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE(sequenceIndex++);
        ClearScriptingMethodCache();
        for (const Lookup& lookup : sequence)
            EXPECT_EQ(Found(lookup.className, lookup.name), lookup.expected) << lookup.name;
    }
}

TEST_F(ScriptingMethodCacheTest, FindsInstanceMethodsOfTheClassAndItsBasesAndRemembersAbsences)
{
    EXPECT_EQ(Found("CacheUpdateWithInt", "LateUpdate"), "LateUpdate"); // the base's private method
    EXPECT_EQ(Found("CacheStaticOnly", "Update"), "");                  // static methods are not found
    EXPECT_EQ(Found("CacheParent", "Missing"), "");
    const size_t entries = GetScriptingMethodCacheEntryCount();
    EXPECT_EQ(Found("CacheParent", "Missing"), "");
    EXPECT_EQ(GetScriptingMethodCacheEntryCount(), entries);
}

TEST_F(ScriptingMethodCacheTest, GrowingKeepsEveryEntryAndAReloadEmptiesTheTable)
{
    const char* const classes[] = {"CacheParent", "CachePlainStart", "CacheOverloads", "CacheFocusMessages"};
    const char* const names[] = {"Update", "Start", "Awake", "OnEnable", "OnDisable", "OnDestroy", "FixedUpdate"};
    EXPECT_EQ(GetScriptingMethodCacheBucketCount(), 32u);
    for (const char* klass : classes)
        for (const char* name : names)
            FindScriptingMethodCached(TestScriptClass(klass), name);
    EXPECT_EQ(GetScriptingMethodCacheBucketCount(), 64u); // 28 entries keep it at most half full
    EXPECT_EQ(Found("CachePlainStart", "OnDestroy"), "OnDestroy");
    EXPECT_EQ(Found("CacheOverloads", "FixedUpdate"), "FixedUpdate");
    EXPECT_EQ(Found("CacheParent", "Start"), "");

    GetCallbackRegistry().scriptReloadCompleted.Invoke();
    EXPECT_EQ(GetScriptingMethodCacheEntryCount(), 0u);
    EXPECT_EQ(GetScriptingMethodCacheBucketCount(), 32u);
}
