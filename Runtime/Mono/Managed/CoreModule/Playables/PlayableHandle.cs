// The name of a native playable: its manager's slot and the slot version it was taken at. The
// engine reads and writes it as two words, so the fields keep this order.
using System;

namespace QueltEngine.Playables
{
    public partial struct PlayableHandle : IEquatable<PlayableHandle>
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        static readonly PlayableHandle s_Null = new PlayableHandle { m_Handle = IntPtr.Zero, m_Version = 10 };

        public static PlayableHandle Null { get { return s_Null; } }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public Type GetPlayableType() { return INTERNAL_CALL_GetPlayableTypeOf(ref this); }
        public object GetObject() { return INTERNAL_CALL_GetScriptInstance(ref this); }
        public T GetObject<T>() where T : class { return INTERNAL_CALL_GetScriptInstance(ref this) as T; }
        public void SetScriptInstance(object scriptInstance) { INTERNAL_CALL_SetScriptInstance(ref this, scriptInstance); }
        public bool CanChangeInputs() { return INTERNAL_CALL_CanChangeInputsInternal(ref this); }
        public bool CanSetWeights() { return INTERNAL_CALL_CanSetWeightsInternal(ref this); }
        public bool CanDestroy() { return INTERNAL_CALL_CanDestroyInternal(ref this); }
        public PlayState GetPlayState() { return (PlayState)INTERNAL_CALL_GetPlayStateInternal(ref this); }
        public void SetPlayState(PlayState state) { INTERNAL_CALL_SetPlayStateInternal(ref this, (int)state); }
        public double GetSpeed() { return INTERNAL_CALL_GetSpeedInternal(ref this); }
        public void SetSpeed(double speed) { INTERNAL_CALL_SetSpeedInternal(ref this, speed); }
        public double GetTime() { return INTERNAL_CALL_GetTimeInternal(ref this); }
        public void SetTime(double time) { INTERNAL_CALL_SetTimeInternal(ref this, time); }
        public bool IsDone() { return INTERNAL_CALL_IsDoneInternal(ref this); }
        public void SetDone(bool isDone) { INTERNAL_CALL_SetDoneInternal(ref this, isDone); }
        public double GetDuration() { return INTERNAL_CALL_GetDurationInternal(ref this); }
        public void SetDuration(double duration) { INTERNAL_CALL_SetDurationInternal(ref this, duration); }
        public bool GetPropagateSetTime() { return INTERNAL_CALL_GetPropagateSetTimeInternal(ref this); }
        public void SetPropagateSetTime(bool value) { INTERNAL_CALL_SetPropagateSetTimeInternal(ref this, value); }

        public PlayableGraph GetGraph()
        {
            PlayableGraph graph = new PlayableGraph();
            INTERNAL_CALL_GetGraphInternal(ref this, ref graph);
            return graph;
        }

        public int GetInputCount() { return INTERNAL_CALL_GetInputCountInternal(ref this); }
        public void SetInputCount(int count) { INTERNAL_CALL_SetInputCountInternal(ref this, count); }
        public int GetOutputCount() { return INTERNAL_CALL_GetOutputCountInternal(ref this); }
        public void SetOutputCount(int count) { INTERNAL_CALL_SetOutputCountInternal(ref this, count); }

        public PlayableHandle GetInput(int inputPort)
        {
            PlayableHandle handle = Null;
            INTERNAL_CALL_GetInputInternal(ref this, inputPort, ref handle);
            return handle;
        }

        public PlayableHandle GetOutput(int outputPort)
        {
            PlayableHandle handle = Null;
            INTERNAL_CALL_GetOutputInternal(ref this, outputPort, ref handle);
            return handle;
        }

        public void SetInputWeight(int inputIndex, float weight) { INTERNAL_CALL_SetInputWeightFromIndexInternal(ref this, inputIndex, weight); }
        public float GetInputWeight(int inputIndex) { return INTERNAL_CALL_GetInputWeightFromIndexInternal(ref this, inputIndex); }
        public void SetInputWeight(PlayableHandle input, float weight) { INTERNAL_CALL_SetInputWeightInternal(ref this, ref input, weight); }

        public bool Equals(PlayableHandle other)
        {
            return m_Handle == other.m_Handle && m_Version == other.m_Version;
        }

        public override bool Equals(object other)
        {
            return other is PlayableHandle && Equals((PlayableHandle)other);
        }

        public override int GetHashCode()
        {
            return m_Handle.GetHashCode() ^ m_Version.GetHashCode();
        }

        public static bool operator==(PlayableHandle x, PlayableHandle y) { return x.Equals(y); }
        public static bool operator!=(PlayableHandle x, PlayableHandle y) { return !x.Equals(y); }
    }
}
