// The playables level's directors: on its first frame the script reads the scene's stored director,
// which plays a stored asset from the scene's load on; then, through the director's calls, it
// makes a director on a GameObject of its own, reads its defaults, sets and reads exposed
// references and bindings, plays an asset of 0.5 s until the director finishes it, then sets the
// time and evaluates, pauses and resumes, disables and enables the director, and deactivates and
// activates its GameObject, one step a frame. It holds the Player's quit until it is done.
using QueltEngine;
using QueltEngine.Playables;

public class DirectorProbeBehaviour : PlayableBehaviour
{
    /// Set around the script's own Evaluate: only the prepare pass it makes is logged.
    public static bool s_Listening;

    // A director's graph is resolved by the director: the line names the director's GameObject.
    public override void OnGraphStart(Playable playable)
    {
        PlayableDirector director = playable.GetGraph().GetResolver() as PlayableDirector;
        DirectorProbe.Log("OnGraphStart " + (director == null ? "without a director" : director.gameObject.name));
    }

    public override void PrepareFrame(Playable playable, FrameData info)
    {
        if (s_Listening)
            DirectorProbe.Log("PrepareFrame t=" + playable.GetTime().ToString("R") + " flags=" + info.flags);
    }
}

public class DirectorProbeAsset : PlayableAsset
{
    public const double kDuration = 0.5;

    public override Playable CreatePlayable(PlayableGraph graph, GameObject owner)
    {
        return ScriptPlayable<DirectorProbeBehaviour>.Create(graph);
    }

    public override double duration { get { return kDuration; } }
}

public class DirectorProbe : MonoBehaviour
{
    // Game seconds the first play may take before the probe gives up on its end.
    const float kGiveUpSeconds = 10.0f;
    const double kEvaluatedTime = 0.25;
    const double kRestartTime = 0.0625;

    GameObject m_Holder;
    PlayableDirector m_Director;
    DirectorProbeAsset m_Asset;
    float m_PlayedAt;
    int m_Step;

    public static void Log(string what)
    {
        Debug.Log("DirectorProbe " + what);
    }

    static string Describe(Object value)
    {
        return value == null ? "null" : value.name;
    }

    string Clock()
    {
        return " state=" + (int)m_Director.state + " time=" + m_Director.time.ToString("R");
    }

    void LogReference(string name)
    {
        bool valid;
        Object value = m_Director.GetReferenceValue(PropertyNameUtils.PropertyNameFromString(name), out valid);
        Log("reference " + name + " " + Describe(value) + " " + valid);
    }

    void Start()
    {
        Player.HoldQuit();
        m_Holder = new GameObject("Director Holder");
        m_Director = m_Holder.AddComponent<PlayableDirector>();
        Log("defaults" + Clock() + " wrap=" + (int)m_Director.extrapolationMode + " update=" + (int)m_Director.timeUpdateMode
            + " duration=" + m_Director.duration.ToString("R") + " graph=" + m_Director.playableGraph.IsValid()
            + " asset=" + Describe(m_Director.playableAsset));

        m_Director.SetReferenceValue(PropertyNameUtils.PropertyNameFromString("empty"), null);
        m_Director.SetReferenceValue(PropertyNameUtils.PropertyNameFromString("holder"), m_Holder);
        LogReference("never");
        LogReference("empty");
        LogReference("holder");
        m_Director.ClearReferenceValue(PropertyNameUtils.PropertyNameFromString("holder"));
        LogReference("holder");

        m_Asset = ScriptableObject.CreateInstance<DirectorProbeAsset>();
        m_Asset.name = "Probe Asset";
        Log("binding before " + m_Director.HasGenericBinding(m_Asset) + " " + Describe(m_Director.GetGenericBinding(m_Asset)));
        m_Director.SetGenericBinding(m_Asset, m_Holder);
        Log("binding set " + m_Director.HasGenericBinding(m_Asset) + " " + Describe(m_Director.GetGenericBinding(m_Asset)));
        m_Director.SetGenericBinding(m_Asset, null);
        Log("binding cleared " + m_Director.HasGenericBinding(m_Asset) + " " + Describe(m_Director.GetGenericBinding(m_Asset)));
        m_Director.SetGenericBinding(null, m_Holder);
        Log("binding null key " + m_Director.HasGenericBinding(null) + " " + Describe(m_Director.GetGenericBinding(null)));

        // Without a graph the initial time is the time.
        m_Director.initialTime = kRestartTime;
        Log("initial" + Clock());
        m_Director.initialTime = 0.0;
        m_Director.timeUpdateMode = DirectorUpdateMode.UnscaledGameTime;
        Log("update mode " + (int)m_Director.timeUpdateMode);
        m_Director.timeUpdateMode = DirectorUpdateMode.GameTime;

        m_Director.playableAsset = m_Asset;
        Log("asset " + Describe(m_Director.playableAsset) + " duration=" + m_Director.duration.ToString("R"));
        m_PlayedAt = Time.time;
        m_Director.Play();
        Log("played graph=" + m_Director.playableGraph.IsValid() + " playing=" + m_Director.playableGraph.IsPlaying());
    }

    void Update()
    {
        switch (m_Step)
        {
            case 0:
                Log("first frame" + Clock());
                PlayableDirector stored = GameObject.Find("Stored Director").GetComponent<PlayableDirector>();
                Log("stored first frame state=" + (int)stored.state + " asset=" + Describe(stored.playableAsset)
                    + " graph=" + stored.playableGraph.IsValid());
                break;
            case 1:
                // Played by game time with the finish wrap mode: the end of play lets the graph go.
                if (m_Director.playableGraph.IsValid())
                {
                    if (Time.time - m_PlayedAt < kGiveUpSeconds)
                        return;
                    Log("never finished" + Clock());
                    Finish();
                    return;
                }
                Log("finished" + Clock() + " after " + (Time.time - m_PlayedAt >= DirectorProbeAsset.kDuration));
                m_Director.Play();
                break;
            case 2:
                m_Director.time = kEvaluatedTime;
                DirectorProbeBehaviour.s_Listening = true;
                m_Director.Evaluate();
                DirectorProbeBehaviour.s_Listening = false;
                m_Director.Pause();
                Log("paused" + Clock());
                break;
            case 3:
                Log("still paused" + Clock());
                m_Director.Resume();
                break;
            case 4:
                Log("resumed state=" + (int)m_Director.state);
                m_Director.enabled = false;
                Log("disabled" + Clock());
                break;
            case 5:
                m_Director.enabled = true;
                Log("enabled" + Clock());
                break;
            case 6:
                m_Director.initialTime = kRestartTime;
                m_Holder.SetActive(false);
                Log("deactivated graph=" + m_Director.playableGraph.IsValid());
                break;
            case 7:
                m_Holder.SetActive(true);
                Log("activated time=" + m_Director.time.ToString("R"));
                break;
            case 8:
                Log("after activation state=" + (int)m_Director.state);
                Object.Destroy(m_Holder);
                break;
            case 9:
                Finish();
                return;
            default:
                return;
        }
        ++m_Step;
    }

    void Finish()
    {
        m_Step = -1;
        Log("done");
        Player.ReleaseQuit();
    }
}
