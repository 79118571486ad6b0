// The animation module's registration, start-up and clean-up: its class order with each class
// made creatable, the lists it joins once, the pose function and module object that live exactly
// between start-up and clean-up, the classification of new script class records on the real
// managed runtime, a full callback list's refusal, and the CRC-32 start-up check.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Optimization/SkinMatricesFromPose.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

// Pins the registration order by persistent type ID, then checks that registration leaves each
// concrete class creatable.
TEST(AnimationModule, RegistersItsNineClassesInItsOrderEachWithItsFactory)
{
    size_t count = 0;
    const AnimationModuleClassRegistration* classes = GetAnimationModuleClassRegistrations(count);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(classes[i].persistentTypeID);
    // Comparing the whole vector fixes the number of classes at nine as well as their order.
    EXPECT_EQ(ids, (std::vector<int32_t>{111, 74, 93, 91, 95, 90, 319, 207, 221}));

    // The type records must exist before the module registers, as the loop below looks each one up
    // by its ID.
    EnsureAllClassesRegistered();
    RegisterAnimationModule();
    for (int32_t id : ids)
    {
        const TypeRecord* record = FindTypeByPersistentID(id);
        // Stops before the null record would be read for isAbstract in the next check.
        ASSERT_NE(record, nullptr) << id;
        // The catalogue's abstract rows (the controller base, Motion) stay without instances.
        EXPECT_EQ(IsCreatableType(record), !record->isAbstract) << id;
    }
}

TEST(AnimationModule, StartUpPublishesTheModuleAndThePoseFunctionAndCleanUpWithdrawsBoth)
{
    // Brings the module to a known stopped state, whatever earlier tests left, before the
    // baselines are taken.
    CleanupAnimationModule();
    // The callback list and the memory label are shared, so later checks compare with these
    // starting values and not with zero.
    const int listed = GetMonoScriptCacheCreatedCallbacks().GetCount();
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    EXPECT_FALSE(GetAnimationModuleInterface().IsModulePresent());

    InitializeAnimationModule();
    EXPECT_TRUE(GetAnimationModuleInterface().IsModulePresent());
    EXPECT_EQ(GetAnimationModuleInterface().GetPoseJobFunction(), &ComputeSkinMatricesFromPose);
    EXPECT_TRUE(GetMonoScriptCacheCreatedCallbacks().Contains(&OnScriptClassCacheCreated));
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes) << "the module object lives under \"Animation\"";
    // Repeating the start-up must not list the callback twice, hence listed + 1 and not listed +
    // 2.
    InitializeAnimationModule();
    EXPECT_EQ(GetMonoScriptCacheCreatedCallbacks().GetCount(), listed + 1) << "a second start-up adds nothing";

    CleanupAnimationModule();
    EXPECT_FALSE(GetAnimationModuleInterface().IsModulePresent());
    EXPECT_EQ(GetAnimationModuleInterface().GetPoseJobFunction(), nullptr);
    EXPECT_FALSE(GetMonoScriptCacheCreatedCallbacks().Contains(&OnScriptClassCacheCreated));
    EXPECT_EQ(GetMonoScriptCacheCreatedCallbacks().GetCount(), listed);
    // The live bytes must return exactly to the baseline, which shows that the module object was
    // freed and that the second start-up left no extra allocation behind.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);

    // Without a start-up the clean-up finds nothing to remove or free.
    CleanupAnimationModule();
    EXPECT_EQ(GetMonoScriptCacheCreatedCallbacks().GetCount(), listed);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);
}

// Tests the classification twice: by calling the callback directly on a hand-made record, then
// through CreateMonoScriptCache with the callback listed by start-up.
TEST(AnimationModule, NewScriptClassRecordsLearnWhetherTheyAreStateMachineBehavioursAndShared)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    struct Case
    {
        const char* script;
        uint8_t stateMachineBehaviour;
        uint8_t shared;
    };
    // Covers a behaviour, a second behaviour, one that is also shared, and a plain script that
    // must get 0 for both flags.
    const Case cases[] = {
        {"StepBehaviour", 1, 0},
        {"FastStepBehaviour", 1, 0},
        {"SharedProbe", 1, 1},
        {"PlainStateEnterScript", 0, 0},
    };
    for (const Case& entry : cases)
    {
        MonoScriptCache cache;
        cache.klass = TestScriptClass(entry.script);
        ASSERT_NE(cache.klass, nullptr) << entry.script;
        // Seven is neither expected value, so a callback that leaves a flag unwritten fails, even
        // where the answer is 0.
        cache.isStateMachineBehaviour = 7;
        cache.isSharedBetweenAnimators = 7;
        OnScriptClassCacheCreated(cache);
        EXPECT_EQ(cache.isStateMachineBehaviour, entry.stateMachineBehaviour) << entry.script;
        EXPECT_EQ(cache.isSharedBetweenAnimators, entry.shared) << entry.script;
    }

    // Through the cache's own creation once the module runs.
    InitializeAnimationModule();
    MonoScriptCache* created = CreateMonoScriptCache(TestScriptClass("SharedProbe"), nullptr, 0);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->isStateMachineBehaviour, 1);
    EXPECT_EQ(created->isSharedBetweenAnimators, 1);
    // The record is released while the module is still running, and only then is the module
    // cleaned up.
    ReleaseMonoScriptCache(created);
    CleanupAnimationModule();
}

// Fills the shared list to its limit and checks that start-up reports the refusal, keeps going and
// can still be cleaned up. The clean-up first takes out a callback left from before, which would
// otherwise make the Contains check fail.
TEST(AnimationModule, AFullClassRecordListRefusesTheModuleWithTheRegistrationMessage)
{
    CleanupAnimationModule();
    CallbackArray<MonoScriptCache&>& created = GetMonoScriptCacheCreatedCallbacks();
    // A lambda without captures converts to the plain function pointer the list takes. Keeping it
    // in one variable lets the same pointer be registered repeatedly and removed again later.
    void (*filler)(MonoScriptCache&) = [](MonoScriptCache&) {};
    // Counts only the entries added here, so the removal at the end matches them and leaves
    // entries that were there before alone.
    int filled = 0;
    while (created.GetCount() < CallbackArray<MonoScriptCache&>::kMaxCallback)
    {
        ASSERT_TRUE(created.Register(filler));
        ++filled;
    }
    {
        LogCapture log;
        InitializeAnimationModule();
        EXPECT_EQ(log.CountContaining("Callback registration failed. Increase kMaxCallback."), 1u);
        EXPECT_FALSE(created.Contains(&OnScriptClassCacheCreated));
        // The loop stopped at kMaxCallback and the refused callback added nothing, so the count
        // stays at the full 65.
        EXPECT_EQ(created.GetCount(), 65);
        EXPECT_TRUE(GetAnimationModuleInterface().IsModulePresent()) << "the rest of the start-up still runs";
        CleanupAnimationModule();
    }
    // The list outlives this test, so each filler is taken out again to leave room for the
    // callbacks of later tests.
    for (int i = 0; i < filled; ++i)
        created.Unregister(filler);
    EXPECT_FALSE(created.Contains(filler));
}

// Building the table twice must report nothing and leave it usable for the checksum that follows.
TEST(AnimationModule, TheCrc32StartUpCheckLeavesTheStandardChecksum)
{
    LogCapture log;
    BuildCrc32Table();
    BuildCrc32Table();
    EXPECT_TRUE(log.Entries().empty());
    // Covers the five characters of "Speed" without the terminating zero. The result is compared
    // as a signed number: unsigned 3471299058 becomes -823668238 after the cast.
    EXPECT_EQ(static_cast<int32_t>(Crc32End(Crc32Update(Crc32Begin(), "Speed", 5))), -823668238);
}
