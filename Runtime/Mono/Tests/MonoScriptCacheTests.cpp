// The shared per-class script method caches built from real script classes: which method ends up
// in which slot, the script errors of methods that cannot be called, the kinds of unusable
// classes, sharing and release through the manager's map, and binding from a loading thread.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

namespace
{
// The fixture object is made anew for each test, so a cache or class pointer taken in one test
// must not be kept for the next.
class MonoScriptCacheTest : public testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test touches a
    // manager that did not start.
    void SetUp() override { ASSERT_TRUE(m_Manager.Start()); }

    // Engine messages take the slots after the fixed ones, in the order of the handler table: the
    // message at index 2 has slot kFixedScriptMethodSlotCount + 2. An unknown name records a
    // failure but does not stop the test, and -1 is returned.
    static int32_t MessageSlot(const char* name)
    {
        // The index is looked up at run time, so the expectations hold when messages are added or
        // reordered.
        MessageHandlerTable& table = GetMessageHandlerTable();
        for (uint32_t i = 0; i < table.GetMessageCount(); ++i)
            if (std::string(table.GetMessageByIndex(int32_t(i))->m_Name) == name)
                return kFixedScriptMethodSlotCount + int32_t(i);
        ADD_FAILURE() << "no message " << name;
        return -1;
    }

    // An empty slot reads as "", so a filled and an empty slot can be checked with the same string
    // comparison.
    static std::string SlotMethodName(const MonoScriptCache& cache, int32_t slot)
    {
        ScriptingMethodPtr method = cache.GetMethod(slot);
        return method != nullptr ? GetScriptingMethodName(method) : "";
    }

    MonoManagerTestScope m_Manager;
};

// A row sets either `slot` or `message`; when `message` is not null, the -1 in `slot` is never
// used as an index.
struct SlotExpectation
{
    int32_t slot;      // a fixed slot, or -1 with `message` naming an engine message
    const char* message;
    const char* method; // the method name the slot holds; "" for empty
};
} // namespace

// Each row builds the cache of one class and checks three things: the names in the listed slots,
// the log messages in order, and the mode and source of the script errors. Slots that a row does
// not list are not checked.
TEST_F(MonoScriptCacheTest, BuildingFillsTheSlotsOfUsableMethodsAndReportsTheOthers)
{
    struct Case
    {
        const char* className;
        std::vector<SlotExpectation> slots;
        // Each text is compared as a prefix, so it may leave out whatever follows in the logged
        // message.
        std::vector<std::string> errors; // each logged once, in this order
    };
    // The Start rows show how one method serves two slots: a plain Start is put in both kSlotStart
    // and kSlotStartCoroutine, a coroutine Start only in the second, and a Start with a parameter
    // in neither, which is why its error is expected twice.
    const Case cases[] = {
        // Static methods never count; nothing is reported.
        {"CacheStaticOnly", {{kSlotUpdate, nullptr, ""}, {kSlotAwake, nullptr, ""}}, {}},
        // A parent's private method is found.
        {"CacheParent", {{kSlotUpdate, nullptr, "Update"}, {kSlotLateUpdate, nullptr, "LateUpdate"}}, {}},
        // The derived Update(int) hides the parent's Update().
        {"CacheUpdateWithInt", {{kSlotUpdate, nullptr, ""}, {kSlotLateUpdate, nullptr, "LateUpdate"}},
            {"Script error (CacheUpdateWithInt): Update() can not take parameters."}},
        // Of two overloads only the first in the runtime's order is considered.
        {"CacheOverloads", {{kSlotFixedUpdate, nullptr, "FixedUpdate"}}, {}},
        {"CacheStartCoroutine", {{kSlotStart, nullptr, ""}, {kSlotStartCoroutine, nullptr, "Start"}}, {}},
        {"CachePlainStart",
            {{kSlotStart, nullptr, "Start"}, {kSlotStartCoroutine, nullptr, "Start"}, {kSlotAwake, nullptr, "Awake"},
                {kSlotOnEnable, nullptr, "OnEnable"}, {kSlotOnDisable, nullptr, "OnDisable"},
                {kSlotOnDestroy, nullptr, "OnDestroy"}},
            {}},
        // Reported once for each of Start's two slots.
        {"CacheStartWithInt", {{kSlotStart, nullptr, ""}, {kSlotStartCoroutine, nullptr, ""}},
            {"Script error (CacheStartWithInt): Start() can not take parameters.",
                "Script error (CacheStartWithInt): Start() can not take parameters."}},
        {"CacheUpdateCoroutine", {{kSlotUpdate, nullptr, ""}},
            {"Script error (CacheUpdateCoroutine): Update() can not be a coroutine."}},
        {"CacheRenderImageThree", {{kSlotOnRenderImage, nullptr, ""}},
            {"Script error (CacheRenderImageThree): OnRenderImage.\nThe function must have exactly 2 parameters.\n"
             "The function will be ignored."}},
        // The expected RenderTexture derives from the declared Texture.
        {"CacheRenderImageBaseClass", {{kSlotOnRenderImage, nullptr, "OnRenderImage"}}, {}},
        {"CacheRenderImageObjects", {{kSlotOnRenderImage, nullptr, "OnRenderImage"}}, {}},
        {"CacheRenderImageWrongType", {{kSlotOnRenderImage, nullptr, ""}},
            {"Script error(CacheRenderImageWrongType): OnRenderImage.\nThe function parameters have to be of type: "
             "RenderTexture and RenderTexture.\nThe function will be ignored."}},
        {"CacheNetworkViewWithoutParameters", {{kSlotOnSerializeNetworkView, nullptr, ""}},
            {"Script error (CacheNetworkViewWithoutParameters): OnSerializeNetworkView.\nThe function must have exactly 2 "
             "parameters.\nThe function will be ignored."}},
        {"CacheNetworkViewStream", {{kSlotOnSerializeNetworkView, nullptr, "OnSerializeNetworkView"}}, {}},
        {"CacheFocusMessages",
            {{-1, "OnApplicationFocus", "OnApplicationFocus"}, {-1, "OnApplicationPause", ""},
                {-1, "OnApplicationQuit", ""}, {-1, "OnBecameVisible", "OnBecameVisible"},
                {-1, "OnBecameInvisible", ""}},
            {"Script error: OnApplicationPause\nThis message parameter has to be of type: bool\nThe message will be ignored.",
                "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
                "Script error: OnBecameInvisible\nThe message must have 0 or 1 parameters.\nThe message will be ignored."}},
        {"CacheObjectParameter", {{-1, "OnApplicationFocus", "OnApplicationFocus"}}, {}},
        // Deprecated, but still called.
        {"CacheLevelLoaded", {{-1, "OnLevelWasLoaded", "OnLevelWasLoaded"}},
            {"OnLevelWasLoaded was found on CacheLevelLoaded\nThis message has been deprecated"}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.className);
        ScriptingClassPtr klass = TestScriptClass(row.className);
        ASSERT_NE(klass, nullptr);
        // Capturing starts after the class lookup, so only what is logged from here on counts
        // against the row.
        LogCapture capture;
        MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr, 0);
        EXPECT_EQ(cache->scriptType, kScriptTypeMonoBehaviour);
        // The table has its full size whatever the class declares; a method that is absent or
        // refused leaves a null entry and does not shorten it. Slot numbers can therefore be used
        // as plain indices.
        EXPECT_EQ(cache->methods.size(), kFixedScriptMethodSlotCount + GetMessageHandlerTable().GetMessageCount());
        for (const SlotExpectation& slot : row.slots)
        {
            // A message name takes precedence over the fixed slot number.
            const int32_t index = slot.message != nullptr ? MessageSlot(slot.message) : slot.slot;
            EXPECT_EQ(SlotMethodName(*cache, index), slot.method) << "slot " << index;
        }
        const std::vector<std::string> messages = capture.Messages();
        // This check is fatal because the loop below uses the index of a logged message to read
        // row.errors; with more messages than expected it would run past the end.
        ASSERT_EQ(messages.size(), row.errors.size());
        // rfind with position 0 can match only at the start of the string, so a result of 0 means
        // that the message begins with the expected text.
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].rfind(row.errors[i], 0), 0u) << messages[i];
        // The deprecation notice for OnLevelWasLoaded does not begin with "Script error" and is
        // passed over here. The form "Script error(" without a space is included.
        for (const CapturedLogEntry& entry : capture.Entries())
            if (entry.message.rfind("Script error", 0) == 0)
            {
                // The mode is compared as a whole value, so one extra or missing bit fails the
                // row.
                EXPECT_EQ(entry.mode, 0x804u);
                EXPECT_EQ(entry.file, "Runtime/Mono/MonoScriptCache");
            }
        // The row's only holder lets go here, so the cache does not stay in the manager's map.
        ReleaseMonoScriptCache(cache);
    }
}

// The parameter check is called directly with descriptors made here, so the same method can be
// tried against different messages without building a cache.
TEST_F(MonoScriptCacheTest, AMessageCarryingAManagedObjectTakesAnySingleParameter)
{
    // The list is declared before the descriptors that are constructed with it, so it is also
    // destroyed after them.
    MessageList list;
    // The type record is what separates the two descriptors in the check: this one carries a
    // managed object, the next one a bool.
    const MessageDescriptor managedObject(list, "OnManagedObject", kMessageForScripts, &GetParameterTypeRecord(3));
    const MessageDescriptor flag(list, "OnFlag", kMessageForScripts, &GetParameterTypeRecord(1));
    struct Case
    {
        const MessageDescriptor* message;
        const char* method; // of CacheFocusMessages
        bool accepted;
        const char* error; // "" for none
    };
    // The first and last rows use the same method with one string parameter: it is accepted for
    // the managed object and refused for the bool. The number of parameters still matters for a
    // managed object, as the OnBecameInvisible row shows.
    const Case cases[] = {
        {&managedObject, "OnApplicationPause", true, ""}, // one string parameter
        {&managedObject, "OnApplicationFocus", true, ""}, // one bool parameter
        {&managedObject, "OnBecameVisible", true, ""},
        {&managedObject, "OnBecameInvisible", false, "The message must have 0 or 1 parameters."},
        {&flag, "OnApplicationPause", false, "This message parameter has to be of type: bool"},
    };
    ScriptingClassPtr klass = TestScriptClass("CacheFocusMessages");
    ASSERT_NE(klass, nullptr);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(std::string(row.message->m_Name) + " " + row.method);
        // The lookup comes before the capture, and a null method ends the test because the check
        // below needs a real one.
        ScriptingMethodPtr method = FindScriptingMethodWithFlags(klass, row.method, kSearchInstanceOnly);
        ASSERT_NE(method, nullptr);
        LogCapture capture;
        EXPECT_EQ(CheckMessageMethodParameters(method, *row.message, nullptr, &m_Manager.Get()), row.accepted);
        // The silent rows need their own branch: every string contains the empty text, so counting
        // matches for "" would not show that nothing was logged.
        if (row.error[0] == '\0')
            EXPECT_TRUE(capture.Empty());
        else
            EXPECT_EQ(capture.CountContaining(row.error), 1u);
    }
}

// Acquiring gives a cache object even for an unusable class or for none. Callers learn the reason
// from scriptType and must ask IsUsable before they rely on the method table.
TEST_F(MonoScriptCacheTest, ClassesThatCannotBeScriptsGetTheirKindAndNoMethods)
{
    struct Case
    {
        const char* className; // null: no class at all
        int32_t kind;
        // True when the method table is filled, which must agree with IsUsable.
        bool built;
    };
    // Both usable bases are covered: a scriptable object gets a method table just as a behaviour
    // does.
    const Case cases[] = {
        {nullptr, kScriptTypeMissing, false},
        {"CacheAbstract", kScriptTypeAbstract, false},
        {"CacheGeneric`1", kScriptTypeGeneric, false},
        {"CacheNotAScript", kScriptTypeNotDerived, false},
        {"CacheAsset", kScriptTypeScriptableObject, true},
        {"CachePlainStart", kScriptTypeMonoBehaviour, true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.className != nullptr ? row.className : "(no class)");
        ScriptingClassPtr klass = row.className != nullptr ? TestScriptClass(row.className) : nullptr;
        // Null is a failed lookup only for a row that names a class; in the first row it is the
        // input being tested.
        if (row.className != nullptr)
        {
            ASSERT_NE(klass, nullptr);
        }
        LogCapture capture;
        MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr, 0);
        EXPECT_EQ(cache->scriptType, row.kind);
        // The class is kept even when it cannot be used, so the cache of CacheAbstract still
        // points to that class.
        EXPECT_EQ(cache->klass, klass);
        EXPECT_EQ(!cache->methods.empty(), row.built);
        EXPECT_EQ(cache->IsUsable(), row.built);
        // An unusable class is reported through its kind alone; acquiring its cache logs nothing.
        EXPECT_TRUE(capture.Empty());
        ReleaseMonoScriptCache(cache);
    }
}

// A core module without the classes scripts derive from (another valid assembly in its place)
// leaves their rows null: a script class is then not derived, and the runtime is never asked about
// a null class (it aborts the process).
TEST_F(MonoScriptCacheTest, WithoutTheCoreBaseClassesAScriptClassIsNotDerived)
{
    // The class is looked up while the core table is still complete.
    ScriptingClassPtr script = TestScriptClass("CachePlainStart");
    ASSERT_NE(script, nullptr);
    // The accessor hands out the table as const; the cast lets the test change it in place. Other
    // code reads the same table, so the rows must be put back.
    CoreScriptingClasses& table = const_cast<CoreScriptingClasses&>(GetCoreScriptingClasses());
    void* const behaviour = table.rows[kCoreRowMonoBehaviour];
    void* const asset = table.rows[kCoreRowScriptableObject];
    // Both rows have to be cleared, because deriving from either base is enough to make a class
    // usable.
    table.rows[kCoreRowMonoBehaviour] = nullptr;
    table.rows[kCoreRowScriptableObject] = nullptr;
    MonoScriptCache* cache = CreateMonoScriptCache(script, nullptr, 0);
    // The rows are restored before the first check, so neither a failed check nor the release
    // below runs with a damaged table.
    table.rows[kCoreRowMonoBehaviour] = behaviour;
    table.rows[kCoreRowScriptableObject] = asset;
    EXPECT_EQ(cache->scriptType, kScriptTypeNotDerived);
    EXPECT_FALSE(cache->IsUsable());
    ReleaseMonoScriptCache(cache);

    // A null class on either side gives false. The last call repeats the first with the real base
    // and gives true, so it is the null that makes the difference.
    EXPECT_FALSE(IsScriptingSubclassOf(script, nullptr));
    EXPECT_FALSE(IsScriptingSubclassOfNoInterfaces(nullptr, script));
    EXPECT_TRUE(IsScriptingSubclassOf(script, static_cast<ScriptingClassPtr>(behaviour)));
}

TEST_F(MonoScriptCacheTest, OneClassSharesOneCacheUntilItsLastHolderReleasesIt)
{
    ScriptingClassPtr klass = TestScriptClass("CacheUpdateWithInt");
    LogCapture capture;
    MonoScriptCache* first = AcquireMonoScriptCache(klass, nullptr, 0);
    MonoScriptCache* second = AcquireMonoScriptCache(klass, nullptr, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 3); // the map and two holders
    // Two acquires but one logged error: the second acquire took the finished cache and did not
    // build it again.
    EXPECT_EQ(capture.CountContaining("can not take parameters"), 1u);
    EXPECT_EQ(m_Manager.Get().FindScriptCache(first->mapKey), first);

    // The count goes from 3 to 2, the map and one holder, so the entry must still be found.
    ReleaseMonoScriptCache(first);
    EXPECT_EQ(m_Manager.Get().FindScriptCache(second->mapKey), second);
    EXPECT_EQ(second->GetRefCount(), 2);
    // The key is copied first because the cache may not be read once its last holder has released
    // it.
    const uintptr_t key = second->mapKey;
    ReleaseMonoScriptCache(second);
    // The map's own reference does not keep a cache alive: when only that one is left, the entry
    // is removed.
    EXPECT_EQ(m_Manager.Get().FindScriptCache(key), nullptr);

    // Built again from scratch, so the class's script errors are reported again.
    MonoScriptCache* again = AcquireMonoScriptCache(klass, nullptr, 0);
    // The same capture is still running, so the count is 1 from the first build plus 1 from this
    // one.
    EXPECT_EQ(capture.CountContaining("can not take parameters"), 2u);
    ReleaseMonoScriptCache(again);
}

TEST_F(MonoScriptCacheTest, TheExecutionOrderComesFromTheAttributeUnlessAScriptGivesOne)
{
    ScriptingClassPtr ordered = TestScriptClass("CacheOrdered");
    MonoScriptCache* cache = AcquireMonoScriptCache(ordered, nullptr, 0);
    // The caller passed 0, so the -40 can only come from the class itself.
    EXPECT_EQ(cache->executionOrder, -40);
    // A holder asking with 0 leaves the stored order; a non-zero order overwrites it.
    MonoScriptCache* same = AcquireMonoScriptCache(ordered, nullptr, 0);
    EXPECT_EQ(same->executionOrder, -40);
    MonoScriptCache* overwritten = AcquireMonoScriptCache(ordered, nullptr, 25);
    EXPECT_EQ(overwritten, cache);
    // The order belongs to the shared cache, so the 25 given by one holder is seen by all of them.
    EXPECT_EQ(cache->executionOrder, 25);
    // Three acquires returned the same pointer, and each needs its own release.
    ReleaseMonoScriptCache(overwritten);
    ReleaseMonoScriptCache(same);
    ReleaseMonoScriptCache(cache);

    // Here the non-zero order comes with the first acquire in this test, not with a later one that
    // overwrites a stored value.
    MonoScriptCache* given = AcquireMonoScriptCache(TestScriptClass("CachePlainStart"), nullptr, 7);
    EXPECT_EQ(given->executionOrder, 7);
    ReleaseMonoScriptCache(given);
}

TEST_F(MonoScriptCacheTest, ModulesClaimReservedSlotsAndHearOfNewCaches)
{
    // The lambdas below become plain function pointers and so cannot capture; static variables are
    // their only way to report back.
    static int s_Created = 0;
    static ScriptingClassPtr s_Validated = nullptr;
    // Statics outlive the test, so they are reset in case it runs more than once in the same
    // process.
    s_Created = 0;
    s_Validated = nullptr;
    // The callback receives the cache by reference, and the flag it sets shows that its change
    // stays in the cache the caller gets.
    auto onCreated = [](MonoScriptCache& cache) {
        ++s_Created;
        cache.isStateMachineBehaviour = 1;
    };
    // The method a validator returns is the one put in the slot; this one keeps the candidate and
    // records the class it was called for.
    auto validator = [](ScriptingMethodPtr method, ScriptingClassPtr klass, Object*) -> ScriptingMethodPtr {
        s_Validated = klass;
        return method;
    };
    // The unary plus turns the lambda into a function pointer. The same expression is used to
    // unregister, so both calls pass the same pointer.
    GetMonoScriptCacheCreatedCallbacks().Register(+onCreated);
    // The slot must be claimed before the acquire below, because methods are assigned while the
    // cache is being built.
    SetScriptMethodSlot(kSlotModule0, +validator, "OnEnable");

    ScriptingClassPtr klass = TestScriptClass("CachePlainStart");
    MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr, 0);
    EXPECT_EQ(s_Created, 1);
    EXPECT_EQ(cache->isStateMachineBehaviour, 1);
    EXPECT_EQ(s_Validated, klass);
    EXPECT_EQ(SlotMethodName(*cache, kSlotModule0), "OnEnable");
    ReleaseMonoScriptCache(cache);
    // An unusable class is not built and not announced.
    MonoScriptCache* missing = AcquireMonoScriptCache(nullptr, nullptr, 0);
    EXPECT_EQ(s_Created, 1);
    ReleaseMonoScriptCache(missing);

    // The slot and the callback are registered through free functions and not through the
    // fixture's manager, so the test takes them back itself; otherwise later tests could call into
    // it.
    SetScriptMethodSlot(kSlotModule0, nullptr, nullptr);
    GetMonoScriptCacheCreatedCallbacks().Unregister(+onCreated);
}

// Names are reported only while a cache is being built, so the class has to be built twice: once
// without a callback and once with it.
TEST_F(MonoScriptCacheTest, BuildingNamesTheRemoteCallMethodsToTheCallbackWhenOneIsSet)
{
    static std::vector<std::string> s_Names;
    s_Names.clear();
    ScriptingClassPtr klass = TestScriptClass("CacheRemoteCalls");
    ASSERT_NE(klass, nullptr);
    MonoScriptCache* silent = AcquireMonoScriptCache(klass, nullptr, 0);
    EXPECT_TRUE(silent->IsUsable());
    // Without this release the next acquire would share the finished cache, and the callback would
    // hear nothing.
    ReleaseMonoScriptCache(silent);

    SetRPCMethodNameCallback([](const char* name) { s_Names.push_back(name); });
    MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr, 0);
    // The callback is cleared before the checks, so it is not left set when one of them fails.
    SetRPCMethodNameCallback(nullptr);
    // Comparing the whole list also proves that no other method of the class was named and that
    // "Fire" came only once.
    EXPECT_EQ(s_Names, std::vector<std::string>{"Fire"});
    ReleaseMonoScriptCache(cache);
}

// The loading thread binds scripts while the main thread binds and drops behaviours of the same
// classes: every acquire must get a live cache shared with the other thread, and once both are
// done no cache may be left in the map.
TEST_F(MonoScriptCacheTest, ScriptCacheConcurrencyKeepsOneLiveCachePerClassAcrossThreads)
{
    // All four classes are usable, three behaviours and one asset, so IsUsable must hold in every
    // round.
    const char* const classNames[] = {"CacheParent", "CachePlainStart", "CacheStartCoroutine", "CacheAsset"};
    std::vector<ScriptingClassPtr> classes;
    for (const char* name : classNames)
        classes.push_back(TestScriptClass(name));
    // The loading thread needs the domain to attach itself to the runtime before it uses any
    // class.
    MonoDomain* domain = GetManagedRuntimeApi().mono_get_root_domain();
    // Both threads may write the flag, so it is atomic; it is checked once, after the join.
    std::atomic<bool> failed{false};
    // Each call with 200 rounds makes 800 acquires, each released at once. A count therefore often
    // falls to the map's own reference just as the other thread asks for the same class, which is
    // the moment this test is after.
    auto churn = [&](int rounds) {
        for (int round = 0; round < rounds; ++round)
            for (ScriptingClassPtr klass : classes)
            {
                MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr, 0);
                // While this thread holds the cache, the count is at least 2: the map and this
                // holder. It is 3 when the other thread holds it too, so only a lower bound can be
                // checked.
                if (cache->klass != klass || !cache->IsUsable() || cache->GetRefCount() < 2)
                    failed = true;
                ReleaseMonoScriptCache(cache);
            }
    };
    // The thread attaches before its first acquire and detaches after its last release, so all of
    // its runtime use lies in between.
    std::thread loading([&] {
        AttachCurrentThreadToScripting(domain);
        churn(200);
        DetachCurrentThreadFromScripting();
    });
    churn(200);
    // The join must come before the map is examined, and before the locals that the thread uses by
    // reference go away.
    loading.join();
    EXPECT_FALSE(failed.load());
    // The map key is the bitwise complement of the class pointer. It is worked out here because
    // the caches that held it in mapKey are already gone.
    for (ScriptingClassPtr klass : classes)
        EXPECT_EQ(m_Manager.Get().FindScriptCache(~reinterpret_cast<uintptr_t>(klass)), nullptr);
}
