using QueltEngine;
using QueltEngine.Playables;

namespace QueltEngine.Animations
{
    // The animation playables and output as values over their handles, made by their Create
    // methods; their calls come with the playables' own tables.
    public partial struct AnimationClipPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationClipPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationClipPlayable Create(PlayableGraph graph, AnimationClip clip)
        {
            PlayableHandle handle = PlayableHandle.Null;
            return new AnimationClipPlayable(INTERNAL_CALL_CreateHandleInternal(ref graph, clip, ref handle) ? handle : PlayableHandle.Null);
        }

        public AnimationClip GetAnimationClip() { return INTERNAL_CALL_GetAnimationClipInternal(ref m_Handle); }
        public bool GetApplyFootIK() { return INTERNAL_CALL_GetApplyFootIKInternal(ref m_Handle); }
        public void SetApplyFootIK(bool value) { INTERNAL_CALL_SetApplyFootIKInternal(ref m_Handle, value); }
    }

    public partial struct AnimationMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationMixerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationMixerPlayable Create(PlayableGraph graph, int inputCount = 0)
        {
            PlayableHandle handle = PlayableHandle.Null;
            return new AnimationMixerPlayable(INTERNAL_CALL_CreateHandleInternal(ref graph, inputCount, ref handle) ? handle : PlayableHandle.Null);
        }
    }

    public partial struct AnimationLayerMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationLayerMixerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationLayerMixerPlayable Create(PlayableGraph graph, int inputCount = 0)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!INTERNAL_CALL_CreateHandleInternal(ref graph, ref handle))
                return new AnimationLayerMixerPlayable(PlayableHandle.Null);
            handle.SetInputCount(inputCount);
            return new AnimationLayerMixerPlayable(handle);
        }

        public bool IsLayerAdditive(uint layerIndex) { return INTERNAL_CALL_IsLayerAdditiveInternal(ref m_Handle, layerIndex); }
        public void SetLayerAdditive(uint layerIndex, bool value) { INTERNAL_CALL_SetLayerAdditiveInternal(ref m_Handle, layerIndex, value); }
    }

    public partial struct AnimationOffsetPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationOffsetPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimationOffsetPlayable Create(PlayableGraph graph, Vector3 position, Quaternion rotation, int inputCount)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!INTERNAL_CALL_CreateHandleInternal(ref graph, ref position, ref rotation, ref handle))
                return new AnimationOffsetPlayable(PlayableHandle.Null);
            handle.SetInputCount(inputCount);
            return new AnimationOffsetPlayable(handle);
        }

        public Vector3 GetPosition() { return INTERNAL_CALL_GetPositionInternal(ref m_Handle); }
        public void SetPosition(Vector3 value) { INTERNAL_CALL_SetPositionInternal(ref m_Handle, ref value); }
        public Quaternion GetRotation() { return INTERNAL_CALL_GetRotationInternal(ref m_Handle); }
        public void SetRotation(Quaternion value) { INTERNAL_CALL_SetRotationInternal(ref m_Handle, ref value); }
    }

    public partial struct AnimatorControllerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimatorControllerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }

        public static AnimatorControllerPlayable Create(PlayableGraph graph, RuntimeAnimatorController controller)
        {
            PlayableHandle handle = PlayableHandle.Null;
            return new AnimatorControllerPlayable(INTERNAL_CALL_CreateHandleInternal(ref graph, controller, ref handle) ? handle : PlayableHandle.Null);
        }

        public float GetFloat(string name) { return INTERNAL_CALL_GetFloatString(ref m_Handle, name); }
        public float GetFloat(int id) { return INTERNAL_CALL_GetFloatID(ref m_Handle, id); }
        public void SetFloat(string name, float value) { INTERNAL_CALL_SetFloatString(ref m_Handle, name, value); }
        public void SetFloat(int id, float value) { INTERNAL_CALL_SetFloatID(ref m_Handle, id, value); }
        public bool GetBool(string name) { return INTERNAL_CALL_GetBoolString(ref m_Handle, name); }
        public bool GetBool(int id) { return INTERNAL_CALL_GetBoolID(ref m_Handle, id); }
        public void SetBool(string name, bool value) { INTERNAL_CALL_SetBoolString(ref m_Handle, name, value); }
        public void SetBool(int id, bool value) { INTERNAL_CALL_SetBoolID(ref m_Handle, id, value); }
        public int GetInteger(string name) { return INTERNAL_CALL_GetIntegerString(ref m_Handle, name); }
        public int GetInteger(int id) { return INTERNAL_CALL_GetIntegerID(ref m_Handle, id); }
        public void SetInteger(string name, int value) { INTERNAL_CALL_SetIntegerString(ref m_Handle, name, value); }
        public void SetInteger(int id, int value) { INTERNAL_CALL_SetIntegerID(ref m_Handle, id, value); }
        public void SetTrigger(string name) { INTERNAL_CALL_SetTriggerString(ref m_Handle, name); }
        public void SetTrigger(int id) { INTERNAL_CALL_SetTriggerID(ref m_Handle, id); }
        public void ResetTrigger(string name) { INTERNAL_CALL_ResetTriggerString(ref m_Handle, name); }
        public void ResetTrigger(int id) { INTERNAL_CALL_ResetTriggerID(ref m_Handle, id); }
        public bool IsParameterControlledByCurve(string name) { return INTERNAL_CALL_IsParameterControlledByCurveString(ref m_Handle, name); }
        public bool IsParameterControlledByCurve(int id) { return INTERNAL_CALL_IsParameterControlledByCurveID(ref m_Handle, id); }

        public int parameterCount { get { return INTERNAL_CALL_GetParameterCountInternal(ref m_Handle); } }
        public AnimatorControllerParameter[] GetParameters() { return INTERNAL_CALL_GetParametersArrayInternal(ref m_Handle); }
        public int GetLayerCount() { return INTERNAL_CALL_GetLayerCountInternal(ref m_Handle); }
        public string GetLayerName(int layerIndex) { return INTERNAL_CALL_GetLayerNameInternal(ref m_Handle, layerIndex); }
        public int GetLayerIndex(string layerName) { return INTERNAL_CALL_GetLayerIndexInternal(ref m_Handle, layerName); }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { return INTERNAL_CALL_GetAnimatorTransitionInfoInternal(ref m_Handle, layerIndex); }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, false); }
        public float GetLayerWeight(int layerIndex) { return INTERNAL_CALL_GetLayerWeightInternal(ref m_Handle, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { INTERNAL_CALL_SetLayerWeightInternal(ref m_Handle, layerIndex, weight); }
        public bool IsInTransition(int layerIndex) { return INTERNAL_CALL_IsInTransitionInternal(ref m_Handle, layerIndex); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { return INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { return INTERNAL_CALL_GetNextAnimatorStateInfoInternal(ref m_Handle, layerIndex); }
        public bool HasState(int layerIndex, int stateID) { return INTERNAL_CALL_HasStateInternal(ref m_Handle, layerIndex, stateID); }
        public RuntimeAnimatorController GetAnimatorController() { return INTERNAL_CALL_GetAnimatorControllerInternal(ref m_Handle); }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return INTERNAL_CALL_GetNextAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public void GetCurrentAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null) throw new System.ArgumentNullException("clips");
            INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, true, clips);
        }
        public void GetNextAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null) throw new System.ArgumentNullException("clips");
            INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, false, clips);
        }
        internal string ResolveHash(int hash) { return INTERNAL_CALL_ResolveHashInternal(ref m_Handle, hash); }

        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_PlayInternal(ref m_Handle, stateNameHash, layer, normalizedTime);
        }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_PlayInFixedTimeInternal(ref m_Handle, stateNameHash, layer, fixedTime);
        }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_CrossFadeInternal(ref m_Handle, stateNameHash, transitionDuration, layer, normalizedTime);
        }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            INTERNAL_CALL_CrossFadeInFixedTimeInternal(ref m_Handle, stateNameHash, transitionDuration, layer, fixedTime);
        }
    }

    public partial struct AnimationPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AnimationPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }
        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static AnimationPlayableOutput Create(PlayableGraph graph, string name, Animator target)
        {
            PlayableOutputHandle handle;
            if (!AnimationPlayableGraphExtensions.INTERNAL_CALL_InternalCreateAnimationOutput(ref graph, name, out handle))
                return new AnimationPlayableOutput(PlayableOutputHandle.Null);
            var output = new AnimationPlayableOutput(handle);
            output.SetTarget(target);
            return output;
        }

        public Animator GetTarget() { return INTERNAL_CALL_InternalGetTarget(ref m_Handle); }
        public void SetTarget(Animator value) { INTERNAL_CALL_InternalSetTarget(ref m_Handle, value); }
    }

    public static partial class AnimationPlayableGraphExtensions
    {
        internal static int InternalAnimationOutputCount(ref PlayableGraph graph) { return INTERNAL_CALL_InternalAnimationOutputCount(ref graph); }
        internal static bool InternalGetAnimationOutput(ref PlayableGraph graph, int index, out PlayableOutputHandle handle)
        {
            return INTERNAL_CALL_InternalGetAnimationOutput(ref graph, index, out handle);
        }
        internal static void InternalDestroyOutput(ref PlayableGraph graph, ref PlayableOutputHandle handle) { INTERNAL_CALL_InternalDestroyOutput(ref graph, ref handle); }
        internal static void SyncUpdateAndTimeMode(this PlayableGraph graph, Animator animator) { INTERNAL_CALL_InternalSyncUpdateAndTimeMode(ref graph, animator); }
    }
}

namespace QueltEngine.Animations
{
    // A clip's curves drive the number and boolean fields of a script playable's behaviour, named by
    // their attribute paths; a null clip drops the fields an earlier one drove.
    public static partial class AnimationPlayableExtensions
    {
        public static void SetAnimatedProperties(this Playable playable, AnimationClip clip)
        {
            PlayableHandle handle = playable.GetHandle();
            INTERNAL_CALL_SetAnimatedPropertiesInternal(ref handle, clip);
        }

        public static void SetAnimatedProperties<T>(this ScriptPlayable<T> playable, AnimationClip clip) where T : PlayableBehaviour, new()
        {
            PlayableHandle handle = playable.GetHandle();
            INTERNAL_CALL_SetAnimatedPropertiesInternal(ref handle, clip);
        }
    }
}
