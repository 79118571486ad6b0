// A script's playable: a value wrapping the playable's handle, as the engine passes it to the
// callbacks of a behaviour.
using System;

namespace QueltEngine.Playables
{
    public partial struct Playable : IEquatable<Playable>
    {
        PlayableHandle m_Handle;

        static readonly Playable s_Null = new Playable(PlayableHandle.Null);

        internal Playable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public static Playable Null { get { return s_Null; } }

        /// <summary>A plain playable of the graph with that many empty inputs.</summary>
        public static Playable Create(PlayableGraph graph, int inputCount = 0)
        {
            Playable playable = new Playable(graph.CreatePlayableHandle());
            playable.SetInputCount(inputCount);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool IsValid() { return m_Handle.IsValid(); }
        public Type GetPlayableType() { return m_Handle.GetPlayableType(); }
        public PlayableGraph GetGraph() { return m_Handle.GetGraph(); }
        public PlayState GetPlayState() { return m_Handle.GetPlayState(); }
        public void Play() { m_Handle.SetPlayState(PlayState.Playing); }
        public void Pause() { m_Handle.SetPlayState(PlayState.Paused); }
        public double GetSpeed() { return m_Handle.GetSpeed(); }
        public void SetSpeed(double speed) { m_Handle.SetSpeed(speed); }
        public double GetTime() { return m_Handle.GetTime(); }
        public void SetTime(double time) { m_Handle.SetTime(time); }
        public bool IsDone() { return m_Handle.IsDone(); }
        public void SetDone(bool isDone) { m_Handle.SetDone(isDone); }
        public double GetDuration() { return m_Handle.GetDuration(); }
        public void SetDuration(double duration) { m_Handle.SetDuration(duration); }
        public bool GetPropagateSetTime() { return m_Handle.GetPropagateSetTime(); }
        public void SetPropagateSetTime(bool value) { m_Handle.SetPropagateSetTime(value); }
        public bool CanChangeInputs() { return m_Handle.CanChangeInputs(); }
        public bool CanSetWeights() { return m_Handle.CanSetWeights(); }
        public bool CanDestroy() { return m_Handle.CanDestroy(); }
        public int GetInputCount() { return m_Handle.GetInputCount(); }
        public void SetInputCount(int count) { m_Handle.SetInputCount(count); }
        public int GetOutputCount() { return m_Handle.GetOutputCount(); }
        public void SetOutputCount(int count) { m_Handle.SetOutputCount(count); }
        public Playable GetInput(int inputPort) { return new Playable(m_Handle.GetInput(inputPort)); }
        public Playable GetOutput(int outputPort) { return new Playable(m_Handle.GetOutput(outputPort)); }
        public float GetInputWeight(int inputIndex) { return m_Handle.GetInputWeight(inputIndex); }
        public void SetInputWeight(int inputIndex, float weight) { m_Handle.SetInputWeight(inputIndex, weight); }
        public void SetInputWeight(Playable input, float weight) { m_Handle.SetInputWeight(input.m_Handle, weight); }

        /// <summary>Connects `source`'s output port to this playable's input port (-1 appends).</summary>
        public bool ConnectInput(int inputIndex, Playable source, int sourceOutputIndex = 0)
        {
            return GetGraph().Connect(source, sourceOutputIndex, this, inputIndex);
        }

        /// <summary>Appends an input fed by `source`; its index, or -1 when refused.</summary>
        public int AddInput(Playable source, int sourceOutputIndex, float weight = 0f)
        {
            int index = GetInputCount();
            if (!GetGraph().Connect(source, sourceOutputIndex, this, -1))
                return -1;
            SetInputWeight(index, weight);
            return index;
        }

        public void DisconnectInput(int inputPort) { GetGraph().Disconnect(this, inputPort); }
        public void Destroy() { GetGraph().DestroyPlayable(this); }

        public bool Equals(Playable other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is Playable && Equals((Playable)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode(); }
    }

    /// <summary>A playable whose behaviour is a new T.</summary>
    public struct ScriptPlayable<T> : IEquatable<ScriptPlayable<T>> where T : PlayableBehaviour, new()
    {
        PlayableHandle m_Handle;

        ScriptPlayable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public static ScriptPlayable<T> Create(PlayableGraph graph, int inputCount = 0)
        {
            return Create(graph, new T(), inputCount);
        }

        public static ScriptPlayable<T> Create(PlayableGraph graph, T behaviour, int inputCount = 0)
        {
            PlayableHandle handle = graph.CreatePlayableHandle();
            handle.SetInputCount(inputCount);
            if (behaviour != null)
                handle.SetScriptInstance(behaviour);
            return new ScriptPlayable<T>(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public T GetBehaviour() { return m_Handle.GetObject<T>(); }

        public static implicit operator Playable(ScriptPlayable<T> playable) { return new Playable(playable.m_Handle); }
        public static explicit operator ScriptPlayable<T>(Playable playable) { return new ScriptPlayable<T>(playable.GetHandle()); }

        public bool Equals(ScriptPlayable<T> other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is ScriptPlayable<T> && Equals((ScriptPlayable<T>)other); }
        public override int GetHashCode() { return m_Handle.GetHashCode(); }
    }
}
