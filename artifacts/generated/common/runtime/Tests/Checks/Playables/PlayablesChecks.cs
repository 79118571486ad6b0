// Playables: a behaviour's callbacks on a graph evaluated by hand, with the times and frame ids
// the clock rules give; the handle checks' exceptions; connections across graphs.
using System;
using System.Collections.Generic;
using System.Globalization;
using QueltEngine;
using QueltEngine.Playables;

public class PlayableCheckProbe : PlayableBehaviour
{
    public static readonly List<string> Journal = new List<string>();

    public override void OnPlayableCreate(Playable playable) { Journal.Add("OnPlayableCreate"); }
    public override void OnGraphStart(Playable playable) { Journal.Add("OnGraphStart"); }
    public override void OnGraphStop(Playable playable) { Journal.Add("OnGraphStop"); }
    public override void OnPlayableDestroy(Playable playable) { Journal.Add("OnPlayableDestroy"); }
    public override void OnBehaviourPlay(Playable playable, FrameData info) { Journal.Add("OnBehaviourPlay"); }
    public override void OnBehaviourPause(Playable playable, FrameData info) { Journal.Add("OnBehaviourPause"); }

    public override void PrepareFrame(Playable playable, FrameData info)
    {
        Journal.Add(PlayablesChecks.Describe("PrepareFrame", info.frameId, playable.GetTime(), info.flags));
    }

    public override void ProcessFrame(Playable playable, FrameData info, object playerData)
    {
        Journal.Add(PlayablesChecks.Describe("ProcessFrame", info.frameId, playable.GetTime(), info.flags));
    }
}

public class PlayableCheckProcessOnly : PlayableBehaviour
{
    public override void ProcessFrame(Playable playable, FrameData info, object playerData)
    {
        PlayableCheckProbe.Journal.Add("ProcessOnly");
    }
}

public class PlayablesChecks : CheckGroup
{
    public override string Name { get { return "Playables"; } }

    public static string Describe(string callback, ulong id, double time, int flags)
    {
        return callback + " id=" + id + " t=" + time.ToString("R", CultureInfo.InvariantCulture) + " flags=" + flags;
    }

    static string TakeJournal()
    {
        string text = string.Join(" | ", PlayableCheckProbe.Journal.ToArray());
        PlayableCheckProbe.Journal.Clear();
        return text;
    }

    public override void Run()
    {
        CheckCallbacks();
        CheckHandles();
        CheckConnections();
    }

    static void CheckCallbacks()
    {
        PlayableCheckProbe.Journal.Clear();
        PlayableGraph graph = PlayableGraph.Create();
        graph.SetTimeUpdateMode(3);
        ScriptPlayable<PlayableCheckProbe> probe = ScriptPlayable<PlayableCheckProbe>.Create(graph);
        Playable playable = probe;
        playable.SetDuration(1.0);
        ScriptPlayableOutput.Create(graph, "probe");
        PlayableOutput output = graph.GetOutput(0);
        output.SetSourcePlayable(playable);
        Check.Equal("OnPlayableCreate", TakeJournal(), "binding a behaviour");
        Check.True(probe.GetBehaviour() != null, "the behaviour object is the playable's");

        // Hold at the duration; the frame ids count on from the graph's first counter value.
        const float delta = 0.25f;
        double time = 0.0;
        ulong id = 3735928559UL;
        for (int frame = 0; frame < 4; ++frame)
        {
            ++id;
            time = Math.Min(time + playable.GetSpeed() * delta, 1.0);
            graph.Evaluate(delta);
            string expected = (frame == 0 ? "OnGraphStart | OnBehaviourPlay | " : "") + Describe("PrepareFrame", id, time, 1)
                + " | " + Describe("ProcessFrame", id, time, 0);
            Check.Equal(expected, TakeJournal(), "manual evaluation " + frame);
        }
        Check.Equal(true, playable.IsDone(), "held at the duration");
        Check.Equal(true, graph.IsDone(), "the graph is done with its one output");

        // A playable destroyed from a script goes at once, ending what it started.
        graph.DestroyPlayable(playable);
        Check.Equal("OnGraphStop | OnPlayableDestroy", TakeJournal(), "destroying a started playable");
        Check.Equal(false, playable.IsValid(), "a destroyed playable's handle");
        Check.Throws<InvalidOperationException>(() => playable.GetTime(),
            "The playable passed as an argument is invalid. It may have been deleted.", "a destroyed playable");

        ScriptPlayable<PlayableCheckProcessOnly> only = ScriptPlayable<PlayableCheckProcessOnly>.Create(graph);
        output.SetSourcePlayable(only);
        graph.Evaluate(delta);
        graph.Evaluate(delta);
        Check.Equal("ProcessOnly | ProcessOnly", TakeJournal(), "a class overriding only ProcessFrame");
        Check.Equal(typeof(PlayableCheckProcessOnly), ((Playable)only).GetPlayableType(), "a behaviour playable's type");
        Check.Equal(typeof(Playable), Playable.Create(graph).GetPlayableType(), "a plain playable's type");
        graph.Destroy();
        Check.Equal(false, graph.IsValid(), "a destroyed graph");
        Check.Throws<InvalidOperationException>(() => graph.Play(), "This PlayableGraph is invalid. It may have been deleted.",
            "a destroyed graph");
    }

    static void CheckHandles()
    {
        PlayableGraph never = new PlayableGraph();
        Check.Equal(false, never.IsValid(), "a default graph is not valid");
        Check.Throws<InvalidOperationException>(() => never.Play(),
            "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.", "a default graph");
        Check.Throws<ArgumentException>(() => new Playable().GetTime(),
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method",
            "a default playable");
        Check.Equal(false, Playable.Null.IsValid(), "the null playable");
        Check.ThrowsArgumentNull(() => Playable.Null.GetTime(),
            "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.",
            "the null playable");
        Check.Equal(false, PlayableOutput.Null.IsOutputValid(), "the null output");
        Check.Throws<NullReferenceException>(() => PlayableOutput.Null.GetWeight(),
            "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them.",
            "the null output");

        PlayableGraph graph = PlayableGraph.Create();
        Playable playable = Playable.Create(graph, 2);
        Check.Equal(2, playable.GetInputCount(), "inputs made with the playable");
        Check.Throws<ArgumentException>(() => playable.SetInputCount(-1), "Playable Input Count cannot be a negative number.",
            "a negative input count");
        Check.Equal(false, graph.GetRootPlayable(-1).IsValid(), "root -1");
        Check.Equal(false, graph.GetRootPlayable(graph.GetRootPlayableCount()).IsValid(), "root past the count");
        Check.Equal(playable, graph.GetRootPlayable(0), "the one root");
        graph.Destroy();
    }

    static void CheckConnections()
    {
        PlayableGraph graph = PlayableGraph.Create();
        PlayableGraph other = PlayableGraph.Create();
        Playable destination = Playable.Create(graph);
        Playable source = Playable.Create(graph);
        Playable foreign = Playable.Create(other);
        Check.Equal(false, graph.Connect(foreign, 0, destination, -1), "a source of another graph");
        Check.Equal(false, graph.Connect(source, 0, foreign, -1), "a destination of another graph");
        Check.Equal(0, destination.AddInput(source, 0, 0.5f), "an appended input");
        Check.Equal(0.5f, destination.GetInputWeight(0), "its weight");
        Check.Equal(source, destination.GetInput(0), "its source");
        Check.Equal(destination, source.GetOutput(0), "the source's consumer");
        Check.Equal(-1f, destination.GetInputWeight(1), "a weight past the inputs");
        destination.SetInputWeight(source, 0.75f);
        Check.Equal(0.75f, destination.GetInputWeight(0), "a weight set by the input");
        Check.Equal(graph, destination.GetGraph(), "a playable's graph");
        graph.Destroy();
        other.Destroy();
    }
}
