// The playables level, on the Player: a graph evaluated by hand four times, one playable of
// duration 1.0 whose behaviour logs every callback, then destroyed; its end callbacks come when
// the engine applies the destruction, at the next frame.
using QueltEngine;
using QueltEngine.Playables;

public class PlayablesProbeBehaviour : PlayableBehaviour
{
    static void Log(string what)
    {
        Debug.Log("PlayablesProbe " + what);
    }

    static string Describe(Playable playable, FrameData info)
    {
        return " id=" + info.frameId + " t=" + playable.GetTime().ToString("R") + " flags=" + info.flags;
    }

    public override void OnPlayableCreate(Playable playable) { Log("OnPlayableCreate"); }
    public override void OnGraphStart(Playable playable) { Log("OnGraphStart"); }
    public override void OnGraphStop(Playable playable) { Log("OnGraphStop"); }
    public override void OnPlayableDestroy(Playable playable) { Log("OnPlayableDestroy"); }
    public override void OnBehaviourPlay(Playable playable, FrameData info) { Log("OnBehaviourPlay"); }
    public override void OnBehaviourPause(Playable playable, FrameData info) { Log("OnBehaviourPause"); }
    public override void PrepareFrame(Playable playable, FrameData info) { Log("PrepareFrame" + Describe(playable, info)); }

    public override void ProcessFrame(Playable playable, FrameData info, object playerData)
    {
        Log("ProcessFrame" + Describe(playable, info));
    }
}

public class PlayablesProbe : MonoBehaviour
{
    void Start()
    {
        PlayableGraph graph = PlayableGraph.Create();
        graph.SetTimeUpdateMode(3);
        Playable probe = ScriptPlayable<PlayablesProbeBehaviour>.Create(graph);
        probe.SetDuration(1.0);
        PlayableOutput output = ScriptPlayableOutput.Create(graph, "probe");
        output.SetSourcePlayable(probe);
        for (int i = 0; i < 4; ++i)
            graph.Evaluate(0.25f);
        Debug.Log("PlayablesProbe done " + probe.IsDone());
        graph.Destroy();
    }
}
