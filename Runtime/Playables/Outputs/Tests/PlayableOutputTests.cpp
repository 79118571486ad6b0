/*
 * Tests outputs through a real graph: their defaults, which playables they accept, when they are
 * marked as changed, how they lose a destroyed source, and what the script processing pass visits.
 * Journal playables append their callbacks to a shared list of strings, and the pass tests filter
 * that list for process entries to check order and reach. Each test gets a fresh scope and graph
 * from the fixture.
 */
#include <gtest/gtest.h>

#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
class PlayableOutputTest : public ::testing::Test
{
protected:
    // Before the scope: the graphs' last passes write to it when the scope destroys them.
    std::vector<std::string> m_Journal;
    PlayablesTestScope m_Scope;
    // Members are initialised in declaration order, so the scope must stay above the graph it
    // creates.
    PlayableGraph& m_Graph = m_Scope.NewGraph();

    JournalPlayable& New(const char* name, int32_t kind = kPlayableKindScript)
    {
        return *CreatePlayable<JournalPlayable>(m_Graph, &m_Journal, name, kind);
    }
};

TEST_F(PlayableOutputTest, ANewOutputHasItsDefaultsAndIsDone)
{
    const PlayableOutput& output = *CreatePlayableOutput<ScriptPlayableOutput>(m_Graph, 5);
    EXPECT_EQ(output.GetWeight(), 1.0f);
    EXPECT_EQ(output.GetSourceInputPort(), -1);
    EXPECT_EQ(output.GetSourcePlayable(), nullptr);
    EXPECT_EQ(output.GetReferenceObject(), 0);
    EXPECT_FALSE(output.HasUserData());
    EXPECT_FALSE(output.HasChanged());
    EXPECT_TRUE(output.IsDone());
    EXPECT_EQ(output.GetKind(), kPlayableKindScript);
    EXPECT_EQ(output.GetNameHash(), 5u);
}

struct KindCase
{
    int32_t outputKind;
    int32_t playableKind;
    bool accepted;
};

class PlayableOutputKindTest : public PlayableOutputTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(PlayableOutputKindTest, TakesPlayablesOfItsOwnKindOrTheScriptKind)
{
    const KindCase& row = GetParam();
    // The test output takes its kind as a constructor argument, so one class can stand in for each
    // output kind in the table.
    PlayableOutput& output = *CreatePlayableOutput<TestKindOutput>(m_Graph, 0, row.outputKind);
    Playable& playable = New("p", row.playableKind);
    EXPECT_EQ(output.SetSourcePlayable(&playable), row.accepted);
    EXPECT_EQ(output.GetSourcePlayable(), row.accepted ? &playable : nullptr);
    // A refused playable must leave no trace: the source stays null and the output is not marked
    // as changed.
    EXPECT_EQ(output.HasChanged(), row.accepted);
}

// An audio output takes audio and script playables but refuses animation. For a script output its
// own kind and the script kind coincide, so script is the one kind it takes.
INSTANTIATE_TEST_SUITE_P(Kinds, PlayableOutputKindTest,
    ::testing::Values(KindCase{kPlayableKindAudio, kPlayableKindAnimation, false},
        KindCase{kPlayableKindAudio, kPlayableKindAudio, true}, KindCase{kPlayableKindAudio, kPlayableKindScript, true},
        KindCase{kPlayableKindScript, kPlayableKindAnimation, false},
        KindCase{kPlayableKindScript, kPlayableKindScript, true},
        KindCase{kPlayableKindAnimation, kPlayableKindAnimation, true}));

TEST_F(PlayableOutputTest, ClearingTheSourceDoesNotMarkAChange)
{
    PlayableOutput& output = *CreatePlayableOutput<TestKindOutput>(m_Graph, 0, kPlayableKindAudio);
    // Clearing a source that is already empty still counts as success, hence true without a change
    // mark.
    EXPECT_TRUE(output.SetSourcePlayable(nullptr));
    EXPECT_FALSE(output.HasChanged());
    // Any non-null address would do as a target; the output's own is simply at hand. It differs
    // from the initial null, so the output is marked.
    output.SetReferenceTarget(&output);
    EXPECT_TRUE(output.HasChanged());
    m_Graph.ApplyOutputChanges();
    EXPECT_FALSE(output.HasChanged());
    EXPECT_EQ(static_cast<TestKindOutput&>(output).m_ChangesApplied, 1);
    // Setting the same target again must not mark the output, because only a different target is a
    // change.
    output.SetReferenceTarget(&output);
    EXPECT_FALSE(output.HasChanged());
}

TEST_F(PlayableOutputTest, ADestroyedSourceIsGoneAtOnceAndDroppedAtTheFlush)
{
    Playable& source = New("source");
    PlayableOutput& output = AddScriptOutput(m_Graph, source);
    m_Graph.DestroyPlayable(source.Handle());
    // Between the destroy and the flush the playable is only flagged. Its handle still resolves,
    // so GetSourcePlayableObject returns it, while GetSourcePlayable honours the flag and returns
    // null.
    EXPECT_EQ(output.GetSourcePlayable(), nullptr);
    EXPECT_EQ(output.GetSourcePlayableObject(), &source);
    EXPECT_TRUE(output.GetSourceHandle().IsValid());
    // The flush ends the playable's life, so from here on the source reference must not be used;
    // the checks below read the output alone.
    m_Graph.FlushPendingDestroys();
    EXPECT_EQ(output.GetSourcePlayableObject(), nullptr);
    EXPECT_EQ(output.GetSourceHandle(), kNullPlayableHandle);
    EXPECT_TRUE(output.IsDone());
}

TEST_F(PlayableOutputTest, ConnectionChangesBelowTheSourceMarkTheOutputInThePrepareWalk)
{
    Playable& root = New("root");
    PlayableOutput& output = AddScriptOutput(m_Graph, root);
    m_Graph.Evaluate(0.0);
    // Uses up any mark left from attaching the source, so that a mark seen at the end can only
    // come from the new connection.
    m_Graph.ApplyOutputChanges();
    ASSERT_FALSE(output.HasChanged());
    Playable& child = New("child");
    ASSERT_TRUE(m_Graph.Connect(&child, &root, 0, -1));
    m_Graph.Evaluate(0.0);
    EXPECT_TRUE(output.HasChanged());
}

TEST_F(PlayableOutputTest, TwoScriptOutputsAreProcessedByOneCallInOutputOrder)
{
    JournalPlayable& first = New("first");
    JournalPlayable& second = New("second");
    // Outputs are added in the reverse order of the playables' creation, so the expected result
    // can only come from output order.
    AddScriptOutput(m_Graph, second);
    AddScriptOutput(m_Graph, first);
    // Drops what setup wrote, leaving only the entries of the evaluation below.
    m_Journal.clear();
    m_Graph.Evaluate(0.0);
    const std::vector<std::string> processes = [&] {
        std::vector<std::string> only;
        for (const std::string& entry : m_Journal)
            if (entry.ends_with("process"))
                only.push_back(entry);
        return only;
    }();
    EXPECT_EQ(processes, (std::vector<std::string>{"second process", "first process"}));
}

TEST_F(PlayableOutputTest, DestroyingAnOutputInvalidatesItsHandle)
{
    PlayableOutput& output = *CreatePlayableOutput<ScriptPlayableOutput>(m_Graph, 1);
    // The handle is copied out first because the output reference dangles after the destroy; only
    // the handle may be asked afterwards.
    const PlayableOutputHandle handle = output.Handle();
    ASSERT_TRUE(handle.IsValid());
    m_Graph.DestroyOutput(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(m_Graph.GetOutputCount(), 0);
}
} // namespace

namespace
{
struct SourcePortCase
{
    const char* name;
    int32_t sourceInputPort;
    std::vector<std::string> processed;
};

class ScriptOutputSourcePortTest : public PlayableOutputTest, public ::testing::WithParamInterface<SourcePortCase>
{
};

TEST_P(ScriptOutputSourcePortTest, ProcessesTheTreeBelowItsSourceInputPort)
{
    const SourcePortCase& row = GetParam();
    JournalPlayable& root = New("root");
    JournalPlayable& first = New("first");
    JournalPlayable& below = New("below");
    // Two inputs with only port 0 connected give the table its cases: port 0 is filled, port 1 is
    // in range but empty, and port 2 is past the end.
    ASSERT_TRUE(root.SetInputCount(2));
    ASSERT_TRUE(m_Graph.Connect(&first, &root, 0, 0));
    ASSERT_TRUE(m_Graph.Connect(&below, &first, 0, -1));
    PlayableOutput& output = AddScriptOutput(m_Graph, root);
    output.SetSourceInputPort(row.sourceInputPort);
    m_Graph.Evaluate(0.0);
    std::vector<std::string> processed;
    for (const std::string& entry : m_Journal)
        if (entry.ends_with(" process"))
            processed.push_back(entry.substr(0, entry.size() - 8));
    EXPECT_EQ(processed, row.processed);
}

INSTANTIATE_TEST_SUITE_P(Ports, ScriptOutputSourcePortTest,
    ::testing::Values(SourcePortCase{"NoPortTakesTheWholeTree", -1, {"root", "first", "below"}},
        SourcePortCase{"AConnectedPortStartsBelowTheSource", 0, {"first", "below"}},
        SourcePortCase{"AnEmptyPortProcessesNothing", 1, {}},
        SourcePortCase{"APortPastTheInputsTakesTheWholeTree", 2, {"root", "first", "below"}}),
    [](const ::testing::TestParamInfo<SourcePortCase>& info) { return std::string(info.param.name); });

TEST_F(PlayableOutputTest, ThePassCarriesTheStartNodesFrameAndTheGraphsDelta)
{
    // Copies the frame data during the call, because the pass keeps its FrameData in a local that
    // is gone once the output has been processed.
    class FrameRecorder : public Playable
    {
    public:
        FrameRecorder() : Playable(kPlayableKindScript) {}
        void ProcessFrame(int32_t, const FrameData& frameData, void*) override { m_Frame = frameData; }
        FrameData m_Frame{};
    };
    FrameRecorder& root = *CreatePlayable<FrameRecorder>(m_Graph);
    AddScriptOutput(m_Graph, root);
    m_Graph.Evaluate(0.375);
    // One evaluation moves the graph's counter on by one, and the start node was prepared with
    // that number.
    EXPECT_EQ(root.m_Frame.m_FrameID, kInitialGraphFrameCounter + 1);
    // 0.375 is 3/8 and exact in binary, so comparing for equality is sound here.
    EXPECT_EQ(root.m_Frame.m_DeltaTime, 0.375);
    EXPECT_EQ(root.m_Frame.m_EvaluationType, kEvaluationFrameUpdate);
    EXPECT_EQ(root.m_Frame.m_EffectivePlayState, 1);
    EXPECT_EQ(root.m_Frame.m_UserData, nullptr);
}
} // namespace
