// A graph's output as scripts hold it, and the script kind of output, whose process pass calls
// ProcessFrame on its source tree's behaviours.
using System;

namespace QueltEngine.Playables
{
    public struct PlayableOutput : IEquatable<PlayableOutput>
    {
        PlayableOutputHandle m_Handle;

        static readonly PlayableOutput s_Null = new PlayableOutput(PlayableOutputHandle.Null);

        internal PlayableOutput(PlayableOutputHandle handle)
        {
            m_Handle = handle;
        }

        public static PlayableOutput Null { get { return s_Null; } }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public bool IsOutputValid() { return m_Handle.IsValid(); }
        public Type GetPlayableOutputType() { return m_Handle.GetPlayableOutputType(); }
        public Object GetReferenceObject() { return m_Handle.GetReferenceObject(); }
        public void SetReferenceObject(Object target) { m_Handle.SetReferenceObject(target); }
        public object GetUserData() { return m_Handle.GetUserData(); }
        public void SetUserData(object target) { m_Handle.SetUserData(target); }
        public Playable GetSourcePlayable() { return new Playable(m_Handle.GetSourcePlayable()); }
        public void SetSourcePlayable(Playable source) { m_Handle.SetSourcePlayable(source.GetHandle()); }
        public int GetSourceInputPort() { return m_Handle.GetSourceInputPort(); }
        public void SetSourceInputPort(int port) { m_Handle.SetSourceInputPort(port); }
        public float GetWeight() { return m_Handle.GetWeight(); }
        public void SetWeight(float weight) { m_Handle.SetWeight(weight); }

        public bool Equals(PlayableOutput other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is PlayableOutput && Equals((PlayableOutput)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode(); }
    }

    public struct ScriptPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        ScriptPlayableOutput(PlayableOutputHandle handle)
        {
            m_Handle = handle;
        }

        /// <summary>A script output of the graph; outputs of one name share its hash.</summary>
        public static ScriptPlayableOutput Create(PlayableGraph graph, string name)
        {
            return new ScriptPlayableOutput(graph.CreateScriptOutput(name));
        }

        public static ScriptPlayableOutput Null { get { return new ScriptPlayableOutput(PlayableOutputHandle.Null); } }

        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static implicit operator PlayableOutput(ScriptPlayableOutput output) { return new PlayableOutput(output.m_Handle); }
        public static explicit operator ScriptPlayableOutput(PlayableOutput output) { return new ScriptPlayableOutput(output.GetHandle()); }
    }
}
