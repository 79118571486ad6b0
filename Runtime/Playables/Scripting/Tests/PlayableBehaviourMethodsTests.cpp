#include <gtest/gtest.h>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Scripting/PlayableBehaviourMethods.h"
#include "Runtime/Playables/Scripting/Tests/PlayableBehaviourTestSupport.h"

namespace
{
class PlayableBehaviourMethodsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }

    static ScriptingClassPtr BehaviourClass() { return GetCoreScriptingClasses().Class(kCoreRowPlayableBehaviour); }

    // The table entries as a string of the classes declaring them: "-" for none.
    static std::string Declarers(const PlayableBehaviourMethods& methods)
    {
        std::string text;
        for (int32_t i = 0; i < kBehaviourMethodCount; ++i)
        {
            const ScriptingMethodPtr method = methods.m_Methods[i];
            text += i == 0 ? "" : " ";
            text += method != nullptr ? GetScriptingClassName(GetScriptingMethodClass(method)) : "-";
        }
        return text;
    }
};

// In table order: PrepareFrame ProcessFrame OnPlayableDestroy OnPlayableCreate OnBehaviourPlay
// OnBehaviourPause OnGraphStart OnGraphStop.
TEST_F(PlayableBehaviourMethodsTest, EachClassGetsTheMethodsItOrItsBasesBelowPlayableBehaviourDefine)
{
    struct Case
    {
        const char* behaviour;
        bool generic;
        const char* declarers;
    };
    const std::string all = "ProbeBehaviour ProbeBehaviour ProbeBehaviour ProbeBehaviour ProbeBehaviour ProbeBehaviour "
                            "ProbeBehaviour ProbeBehaviour";
    const std::string base = "PlayableBehaviour PlayableBehaviour PlayableBehaviour PlayableBehaviour PlayableBehaviour "
                             "PlayableBehaviour PlayableBehaviour PlayableBehaviour";
    const Case cases[] = {
        {"ProbeBehaviour", false, all.c_str()},
        {"ProcessOnlyBehaviour", false, "- ProcessOnlyBehaviour - - - - - -"},
        {"InheritingBehaviour", false, "- ProcessOnlyBehaviour - - - - - -"},
        // Parameterised: the nearest plain ancestor's table.
        {"SharedInt", true, "- ProcessOnlyBehaviour - - - - - -"},
        // Directly below PlayableBehaviour: keyed by it, whose own methods are then found.
        {"DirectInt", true, base.c_str()},
    };
    PlayablesTestScope scope;
    PlayableBehaviourMethodCache& cache = scope.Manager().GetBehaviourMethodCache();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.behaviour);
        const ScriptingObjectPtr object = test.generic ? MakeTestBehaviour(test.behaviour) : NewTestBehaviour(test.behaviour);
        ASSERT_NE(object, nullptr);
        const int16_t code = cache.Lookup(GetManagedObjectClass(object));
        ASSERT_GT(code, 0);
        EXPECT_EQ(code & 3, cache.GetGeneration());
        EXPECT_EQ(Declarers(cache.Get(code)), test.declarers);
    }
}

TEST_F(PlayableBehaviourMethodsTest, CodesAreCachedPerKeyClassAndGenerationAndTablesOnlyGrow)
{
    PlayablesTestScope scope;
    PlayableBehaviourMethodCache& cache = scope.Manager().GetBehaviourMethodCache();
    const ScriptingClassPtr probe = TestScriptClass("ProbeBehaviour");
    const ScriptingClassPtr processOnly = TestScriptClass("ProcessOnlyBehaviour");
    const ScriptingClassPtr silent = TestScriptClass("SilentBehaviour");

    EXPECT_EQ(cache.Lookup(probe), int16_t(0 | 1 << 2));
    EXPECT_EQ(cache.Lookup(processOnly), int16_t(0 | 2 << 2));
    // A class that overrides nothing is remembered as none.
    EXPECT_EQ(cache.Lookup(silent), -1);
    EXPECT_EQ(cache.Lookup(silent), -1);
    // Its one method of a callback's name takes a string where the engine passes a playable.
    EXPECT_EQ(cache.Lookup(TestScriptClass("MisshapenBehaviour")), -1);
    EXPECT_EQ(cache.Lookup(BehaviourClass()), int16_t(3 << 2));
    // Both instantiations share their ancestor's table: no new one.
    EXPECT_EQ(cache.Lookup(GetManagedObjectClass(MakeTestBehaviour("SharedInt"))), int16_t(2 << 2));
    EXPECT_EQ(cache.Lookup(GetManagedObjectClass(MakeTestBehaviour("SharedString"))), int16_t(2 << 2));
    EXPECT_EQ(cache.Lookup(GetManagedObjectClass(MakeTestBehaviour("DirectInt"))), int16_t(3 << 2));
    EXPECT_EQ(cache.Lookup(probe), int16_t(1 << 2));
    EXPECT_EQ(cache.GetTableCount(), 3);

    // Codes that name no table resolve to the empty one.
    for (const int16_t code : {int16_t(0), int16_t(-1), int16_t(4 << 2), int16_t(1 << 2 | 1), int16_t(0x7FFC)})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(Declarers(cache.Get(code)), "- - - - - - - -");
    }

    // After a clear the old codes are of an older generation.
    const int16_t oldProbe = cache.Lookup(probe);
    scope.Manager().ClearBehaviourMethodCache();
    EXPECT_EQ(cache.GetGeneration(), 1);
    EXPECT_EQ(cache.GetTableCount(), 0);
    EXPECT_EQ(Declarers(cache.Get(oldProbe)), "- - - - - - - -");
    EXPECT_EQ(cache.Lookup(processOnly), int16_t(1 | 1 << 2));
    EXPECT_EQ(Declarers(cache.Get(int16_t(1 | 1 << 2))), "- ProcessOnlyBehaviour - - - - - -");
    // The generation wraps after four clears.
    for (int i = 0; i < 3; ++i)
        scope.Manager().ClearBehaviourMethodCache();
    EXPECT_EQ(cache.GetGeneration(), 0);
}
} // namespace
