// A playable's animated-properties record over a recording animation module: made only for a
// bound behaviour, replaced (old one first), evaluated at the playable's time ahead of the
// behaviour's PrepareFrame, and released when the graph lets the playable go.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Scripting/BehaviourFieldBinding.h"
#include "Runtime/Playables/Scripting/Tests/PlayableBehaviourTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

// Shared by reference between the module and the lists it makes, so their events fall into one
// sequence. Each evaluation adds one entry to `times` and one to `callbacksBefore`, which
// therefore share an index.
struct ModuleJournal
{
    std::vector<std::string> events;
    std::vector<float> times;
    // The behaviour's callbacks journalled before each evaluation of the frame.
    std::vector<Lines> callbacksBefore;
};

// The number given at creation appears in each event, which shows which record was evaluated or
// destroyed when one replaces another.
class JournalledFieldList final : public AnimatedFieldCurveListInterface
{
public:
    JournalledFieldList(ModuleJournal& journal, int number) : m_Journal(journal), m_Number(number) {}
    ~JournalledFieldList() override { m_Journal.events.push_back("destroy " + std::to_string(m_Number)); }
    void Evaluate(MonoObject* object, float time) override
    {
        m_Journal.events.push_back(std::string("evaluate ") + std::to_string(m_Number) + (object != nullptr ? " object" : " null"));
        m_Journal.times.push_back(time);
        // Taking empties the scripts' journal, so an entry holds just the lines written since the
        // previous evaluation or take. Lines written after the last evaluation stay there for the
        // test to take.
        m_Journal.callbacksBefore.push_back(TakePlayableJournal());
    }

private:
    ModuleJournal& m_Journal;
    int m_Number;
};

class FieldListAnimationModule final : public AnimationModuleInterface
{
public:
    explicit FieldListAnimationModule(ModuleJournal& journal) : m_Journal(journal) {}
    bool IsModulePresent() const override { return true; }
    AnimatedFieldCurveListInterface* CreateAnimatedProperties(Object* clip, MonoObject* object,
        ScriptedFieldResolver resolve) override
    {
        // Logged before the null check and before the counter moves. A refused request thus shows
        // the number that the next successful one gets: "create 3" with a null clip, then record 3
        // for a real one.
        m_Journal.events.push_back(std::string("create ") + std::to_string(m_Made + 1) +
                                   (resolve == &ResolveScriptedField ? " real resolver" : " other resolver"));
        if (clip == nullptr || object == nullptr)
            return nullptr;
        return new JournalledFieldList(m_Journal, ++m_Made);
    }
    // Takes the pointer by reference and nulls it, so the holder is not left with the address of a
    // deleted list.
    void DestroyAnimatedProperties(AnimatedFieldCurveListInterface*& properties) override
    {
        delete properties;
        properties = nullptr;
    }

private:
    ModuleJournal& m_Journal;
    int m_Made = 0;
};

class PlayableAnimatedPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        // Drops lines that an earlier test left in the scripts' journal.
        TakePlayableJournal();
        SetAnimationModuleInterface(&m_Module);
    }
    // The module is a member of the fixture and dies with it, so the global pointer has to be
    // reset first. Scopes local to a test body are already gone by then.
    void TearDown() override { SetAnimationModuleInterface(nullptr); }

    // The fake module never looks into the clip: any object address stands for one.
    Object* Clip() { return reinterpret_cast<Object*>(&m_ClipStandIn); }

    // Declared ahead of the module, which keeps a reference to it: members are built in this order
    // and destroyed in reverse.
    ModuleJournal m_Journal;
    FieldListAnimationModule m_Module{m_Journal};
    alignas(16) char m_ClipStandIn[16] = {};
};

TEST_F(PlayableAnimatedPropertiesTest, ABehaviourPlayableHoldsOneRecordAndReleasesItWithThePlayable)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    graph.SetUpdateMode(3);
    Playable* probe = CreatePlayable<Playable>(graph, kPlayableKindScript);
    probe->SetScriptInstance(NewTestBehaviour("ProbeBehaviour"));
    AddScriptOutput(graph, *probe);

    probe->SetAnimatedProperties(Clip());
    // The second call must release record 1 before it asks for record 2; the events below fix that
    // order.
    probe->SetAnimatedProperties(Clip());
    EXPECT_NE(probe->GetAnimatedProperties(), nullptr);
    EXPECT_EQ(m_Journal.events, (Lines{"create 1 real resolver", "destroy 1", "create 2 real resolver"}));
    m_Journal.events.clear();

    TakePlayableJournal();
    graph.Evaluate(0.25);
    graph.Evaluate(0.25);
    EXPECT_EQ(m_Journal.events, (Lines{"evaluate 2 object", "evaluate 2 object"}));
    // The playable's time has already advanced when the record is evaluated: the first step of
    // 0.25 gives 0.25, not 0, and the second gives 0.5. Both are exact as floats.
    EXPECT_EQ(m_Journal.times, (std::vector<float>{0.25f, 0.5f}));
    // The values are in the fields before the script's PrepareFrame reads them: each evaluation
    // comes after the previous frame's last callback and before this frame's PrepareFrame.
    ASSERT_EQ(m_Journal.callbacksBefore.size(), 2u);
    ASSERT_FALSE(m_Journal.callbacksBefore[0].empty());
    // `rfind(text, 0) == 0` tests for a prefix; the frame info that follows the callback's name is
    // left out of the comparison.
    EXPECT_EQ(m_Journal.callbacksBefore[0].back().rfind("probe OnBehaviourPlay", 0), 0u) << m_Journal.callbacksBefore[0].back();
    ASSERT_FALSE(m_Journal.callbacksBefore[1].empty());
    EXPECT_EQ(m_Journal.callbacksBefore[1].back().rfind("probe ProcessFrame", 0), 0u) << m_Journal.callbacksBefore[1].back();
    // What remains was written after the second evaluation, so its first line must be that frame's
    // PrepareFrame.
    const Lines after = TakePlayableJournal();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().rfind("probe PrepareFrame", 0), 0u) << after.front();
    m_Journal.events.clear();

    // A null clip drops the record and binds nothing.
    probe->SetAnimatedProperties(nullptr);
    EXPECT_EQ(probe->GetAnimatedProperties(), nullptr);
    EXPECT_EQ(m_Journal.events, (Lines{"destroy 2", "create 3 real resolver"}));
    probe->SetAnimatedProperties(Clip());
    m_Journal.events.clear();

    scope.Forget(graph);
    scope.Manager().DestroyGraph(graph.Handle());
    // The queued destruction is carried out here, and the record goes with its playable.
    scope.Manager().ProcessGraphCommands();
    EXPECT_EQ(m_Journal.events, (Lines{"destroy 3"}));
}

TEST_F(PlayableAnimatedPropertiesTest, APlayableWithoutABehaviourAsksForNothing)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    Playable* plain = CreatePlayable<Playable>(graph, kPlayableKindScript);
    plain->SetAnimatedProperties(Clip());
    EXPECT_EQ(plain->GetAnimatedProperties(), nullptr);
    // The module is not even asked with a null object, which would have left a "create" line.
    EXPECT_TRUE(m_Journal.events.empty());
}

// The record's field offsets belong to the object it was made for.
TEST_F(PlayableAnimatedPropertiesTest, AnotherBehaviourOrNoneDropsTheRecord)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    graph.SetUpdateMode(3);
    Playable* probe = CreatePlayable<Playable>(graph, kPlayableKindScript);
    probe->SetScriptInstance(NewTestBehaviour("ProbeBehaviour"));
    AddScriptOutput(graph, *probe);
    probe->SetAnimatedProperties(Clip());
    // Binding the same object again keeps the record, whereas a new object of the same class,
    // bound below, drops it.
    probe->SetScriptInstance(probe->GetScriptInstance());
    EXPECT_NE(probe->GetAnimatedProperties(), nullptr);
    probe->SetScriptInstance(NewTestBehaviour("ProbeBehaviour"));
    EXPECT_EQ(probe->GetAnimatedProperties(), nullptr);
    probe->SetAnimatedProperties(Clip());
    probe->SetScriptInstance(nullptr);
    EXPECT_EQ(probe->GetAnimatedProperties(), nullptr);
    // With neither behaviour nor record left, this frame must add no "evaluate" line to the
    // events.
    graph.Evaluate(0.25);
    EXPECT_EQ(m_Journal.events, (Lines{"create 1 real resolver", "destroy 1", "create 2 real resolver", "destroy 2"}));
}
} // namespace
