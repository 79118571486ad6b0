// The director's calls: what a director without a graph answers, the graph it hands out, the
// update mode a playing graph keeps, the exposed references and bindings with their null cases,
// and the null-reference exception of every call on a destroyed director.
using System;
using QueltEngine;
using QueltEngine.Playables;
using Object = QueltEngine.Object;

public class PlayableDirectorCheckAsset : PlayableAsset
{
    public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
    {
        return Playable.Create(graph);
    }

    public override double duration { get { return 2.0; } }
}

public class PlayableDirectorChecks : CheckGroup
{
    public override string Name { get { return "PlayableDirector"; } }

    public override void Run()
    {
        CheckWithoutGraph();
        CheckReferencesAndBindings();
        CheckGraph();
        CheckDestroyed();
    }

    static PlayableDirector NewDirector(out GameObject holder)
    {
        holder = new GameObject("Director Check");
        return holder.AddComponent<PlayableDirector>();
    }

    static void CheckWithoutGraph()
    {
        GameObject holder;
        PlayableDirector director = NewDirector(out holder);
        Check.Equal(PlayState.Paused, director.state, "no graph, no play");
        Check.Equal(DirectorWrapMode.Finish, director.extrapolationMode, "the default wrap mode");
        Check.Equal(DirectorUpdateMode.GameTime, director.timeUpdateMode, "the default update mode");
        Check.Equal(0.0, director.duration, "no asset, no duration");
        Check.Equal(false, director.playableGraph.IsValid(), "no graph before a play");
        Check.Equal(null, director.playableAsset, "no asset");
        director.initialTime = 0.75;
        Check.Equal(0.75, director.initialTime, "the initial time");
        Check.Equal(0.75, director.time, "without a graph the initial time is the time");
        director.time = 0.5;
        Check.Equal(0.5, director.time, "a time set without a graph");
        director.extrapolationMode = DirectorWrapMode.Loop;
        Check.Equal(DirectorWrapMode.Loop, director.extrapolationMode, "a wrap mode set");
        // Without an asset a play builds nothing.
        director.Play();
        Check.Equal(false, director.playableGraph.IsValid(), "a play without an asset");
        Object.DestroyImmediate(holder);
    }

    static void CheckReferencesAndBindings()
    {
        GameObject holder;
        PlayableDirector director = NewDirector(out holder);
        PropertyName never = PropertyNameUtils.PropertyNameFromString("never set");
        PropertyName empty = PropertyNameUtils.PropertyNameFromString("set to null");
        PropertyName self = PropertyNameUtils.PropertyNameFromString("the holder");
        bool valid;
        Check.Equal(null, director.GetReferenceValue(never, out valid), "an id never set");
        Check.Equal(false, valid, "an id never set is not valid");
        director.SetReferenceValue(empty, null);
        Check.Equal(null, director.GetReferenceValue(empty, out valid), "an id set to null");
        Check.Equal(true, valid, "an id set to null is valid");
        director.SetReferenceValue(self, holder);
        Check.True(director.GetReferenceValue(self, out valid) == holder, "an id set to an object");
        Check.Equal(true, valid, "an id set to an object is valid");
        director.ClearReferenceValue(self);
        Check.Equal(null, director.GetReferenceValue(self, out valid), "a cleared id");
        Check.Equal(false, valid, "a cleared id is not valid");
        // An object that is gone is stored as null.
        director.SetReferenceValue(self, Check.DestroyedGameObject());
        Check.Equal(null, director.GetReferenceValue(self, out valid), "an id set to a destroyed object");
        Check.Equal(true, valid, "an id set to a destroyed object is valid");

        Check.Equal(null, director.GetGenericBinding(null), "the binding of a null key");
        Check.Equal(false, director.HasGenericBinding(holder), "a key never bound");
        director.SetGenericBinding(holder, holder);
        Check.True(director.GetGenericBinding(holder) == holder, "a bound key");
        director.SetGenericBinding(holder, null);
        Check.Equal(true, director.HasGenericBinding(holder), "a key bound to null is still bound");
        Check.Equal(null, director.GetGenericBinding(holder), "a key bound to null");
        director.SetGenericBinding(Check.DestroyedGameObject(), holder);
        director.SetGenericBinding(null, holder);
        Check.Equal(false, director.HasGenericBinding(null), "a null key stores nothing");
        Object.DestroyImmediate(holder);
    }

    static void CheckGraph()
    {
        GameObject holder;
        PlayableDirector director = NewDirector(out holder);
        PlayableDirectorCheckAsset asset = ScriptableObject.CreateInstance<PlayableDirectorCheckAsset>();
        director.timeUpdateMode = DirectorUpdateMode.Manual;
        director.playableAsset = asset;
        Check.True(director.playableAsset == asset, "the asset set");
        Check.Equal(2.0, director.duration, "the asset's duration");
        director.Play();
        PlayableGraph graph = director.playableGraph;
        Check.Equal(true, graph.IsValid(), "a play builds the graph");
        // The graph calls work on the director's graph: its root is the asset's playable, fed to
        // the director's own script output.
        Check.Equal(3, graph.GetTimeUpdateMode(), "the graph takes the director's update mode");
        Check.Equal(1, graph.GetRootPlayableCount(), "one root");
        Check.Equal(1, graph.GetOutputCount(), "the director's output");
        Check.Equal(graph.GetRootPlayable(0), graph.GetOutput(0).GetSourcePlayable(), "the output's source is the root");
        Check.Equal(2.0, graph.GetRootPlayable(0).GetDuration(), "the root lasts the asset's duration");
        director.time = 0.25;
        Check.Equal(0.25, graph.GetRootPlayable(0).GetTime(), "a time set reaches the root");
        // A playing graph keeps its mode until it is built again.
        director.timeUpdateMode = DirectorUpdateMode.GameTime;
        Check.Equal(DirectorUpdateMode.GameTime, director.timeUpdateMode, "the mode set");
        Check.Equal(3, graph.GetTimeUpdateMode(), "the playing graph's mode is untouched");

        director.Stop();
        Check.Equal(false, graph.IsValid(), "a stop destroys the graph");
        Check.Equal(false, director.playableGraph.IsValid(), "no graph after a stop");
        Check.Equal(0.0, director.time, "a stop goes back to the initial time");

        // Playing an asset with a wrap mode sets both before the play.
        director.Play(asset, DirectorWrapMode.Loop);
        Check.Equal(true, director.playableGraph.IsValid(), "a second play builds a graph again");
        Check.Equal(DirectorWrapMode.Loop, director.extrapolationMode, "the wrap mode played with");
        Check.True(director.playableAsset == asset, "the asset played");
        PlayableDirectorCheckAsset gone = ScriptableObject.CreateInstance<PlayableDirectorCheckAsset>();
        Object.DestroyImmediate(gone);
        director.playableAsset = gone;
        Check.Equal(null, director.playableAsset, "an asset that is gone clears the asset");
        Check.Equal(false, director.playableGraph.IsValid(), "and the graph");
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(asset);
    }

    static void CheckDestroyed()
    {
        GameObject holder;
        PlayableDirector director = NewDirector(out holder);
        Object.DestroyImmediate(holder);
        PropertyName id = new PropertyName(1);
        bool valid;
        Action[] calls = {
            () => { PlayState value = director.state; },
            () => { DirectorWrapMode value = director.extrapolationMode; },
            () => { director.extrapolationMode = DirectorWrapMode.Clamp; },
            () => { DirectorUpdateMode value = director.timeUpdateMode; },
            () => { director.timeUpdateMode = DirectorUpdateMode.Manual; },
            () => { double value = director.time; },
            () => { director.time = 1.0; },
            () => { double value = director.initialTime; },
            () => { director.initialTime = 1.0; },
            () => { double value = director.duration; },
            () => director.Evaluate(),
            () => director.DeferredEvaluate(),
            () => { director.playableAsset = null; },
            () => { PlayableAsset value = director.playableAsset; },
            () => director.Play(),
            () => director.Stop(),
            () => director.StopImmediately(),
            () => director.Pause(),
            () => director.Resume(),
            () => director.SetReferenceValue(id, null),
            () => director.GetReferenceValue(id, out valid),
            () => director.ClearReferenceValue(id),
            () => { PlayableGraph value = director.playableGraph; },
            () => director.SetGenericBinding(null, null),
            () => director.GetGenericBinding(null),
            () => director.HasGenericBinding(null),
        };
        for (int i = 0; i < calls.Length; ++i)
            Check.Throws<NullReferenceException>(calls[i], "", "call " + i + " on a destroyed director");
    }
}
