// A script's graph: the manager's slot and version. The default value names no graph (version 0),
// which the engine tells from a graph that was destroyed.
using System;

namespace QueltEngine.Playables
{
    public partial struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal uint m_Version;

        public static PlayableGraph Create()
        {
            PlayableGraph graph = new PlayableGraph();
            INTERNAL_CALL_CreateInternal(ref graph);
            return graph;
        }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public bool IsDone() { return INTERNAL_CALL_IsDoneInternal(ref this); }
        public bool IsPlaying() { return INTERNAL_CALL_IsPlayingInternal(ref this); }
        public void Play() { INTERNAL_CALL_PlayInternal(ref this); }
        public void Stop() { INTERNAL_CALL_StopInternal(ref this); }
        public void Destroy() { INTERNAL_CALL_DestroyInternal(ref this); }
        public void Evaluate() { Evaluate(0f); }
        public void Evaluate(float deltaTime) { INTERNAL_CALL_EvaluateInternal(ref this, deltaTime); }
        public object GetResolver() { return INTERNAL_CALL_GetResolverInternal(ref this); }
        public void SetResolver(object resolver) { INTERNAL_CALL_SetResolverInternal(ref this, resolver); }
        public int GetPlayableCount() { return INTERNAL_CALL_GetPlayableCountInternal(ref this); }
        /// <summary>0 audio clock, 1 game time, 2 unscaled game time, 3 manual.</summary>
        public int GetTimeUpdateMode() { return INTERNAL_CALL_GetUpdateModeInternal(ref this); }
        public void SetTimeUpdateMode(int mode) { INTERNAL_CALL_SetUpdateModeInternal(ref this, mode); }
        public int GetRootPlayableCount() { return INTERNAL_CALL_GetRootPlayableCountInternal(ref this); }

        public Playable GetRootPlayable(int index)
        {
            PlayableHandle handle = PlayableHandle.Null;
            INTERNAL_CALL_GetRootPlayableInternal(index, ref this, ref handle);
            return new Playable(handle);
        }

        public int GetOutputCount() { return INTERNAL_CALL_GetOutputCountInternal(ref this); }

        public PlayableOutput GetOutput(int index)
        {
            PlayableOutputHandle handle;
            if (!INTERNAL_CALL_GetOutputInternal(ref this, index, out handle))
                return PlayableOutput.Null;
            return new PlayableOutput(handle);
        }

        public int GetOutputCountByType<T>() where T : struct
        {
            return INTERNAL_CALL_GetOutputCountByTypeInternal(ref this, typeof(T));
        }

        public PlayableOutput GetOutputByType<T>(int index) where T : struct
        {
            PlayableOutputHandle handle;
            if (!INTERNAL_CALL_GetOutputByTypeInternal(ref this, typeof(T), index, out handle))
                return PlayableOutput.Null;
            return new PlayableOutput(handle);
        }

        public bool Connect(Playable source, int sourceOutputPort, Playable destination, int destinationInputPort)
        {
            PlayableHandle sourceHandle = source.GetHandle();
            PlayableHandle destinationHandle = destination.GetHandle();
            return INTERNAL_CALL_ConnectInternal(ref this, ref sourceHandle, sourceOutputPort, ref destinationHandle, destinationInputPort);
        }

        public void Disconnect(Playable input, int inputPort)
        {
            PlayableHandle handle = input.GetHandle();
            INTERNAL_CALL_DisconnectInternal(ref this, ref handle, inputPort);
        }

        public void DestroyPlayable(Playable playable)
        {
            PlayableHandle handle = playable.GetHandle();
            INTERNAL_CALL_DestroyPlayableInternal(ref this, ref handle);
        }

        public void DestroySubgraph(Playable playable)
        {
            PlayableHandle handle = playable.GetHandle();
            INTERNAL_CALL_DestroySubgraphInternal(ref this, ref handle);
        }

        public void DestroyOutput(PlayableOutput output)
        {
            PlayableOutputHandle handle = output.GetHandle();
            INTERNAL_CALL_DestroyOutputInternal(ref this, ref handle);
        }

        internal PlayableHandle CreatePlayableHandle()
        {
            PlayableHandle handle = PlayableHandle.Null;
            INTERNAL_CALL_CreatePlayableHandleInternal(ref this, ref handle);
            return handle;
        }

        internal PlayableOutputHandle CreateScriptOutput(string name)
        {
            PlayableOutputHandle handle = PlayableOutputHandle.Null;
            INTERNAL_CALL_CreateScriptOutputInternal(ref this, name, ref handle);
            return handle;
        }
    }
}
