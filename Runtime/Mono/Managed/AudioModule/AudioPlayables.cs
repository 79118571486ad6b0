// The audio kinds of playables and of playable output, as scripts hold them: values wrapping the
// graph's handles, made by their Create methods; a general playable or output converts to them.
// Their calls come with the audio module's playable table.
using QueltEngine.Playables;

namespace QueltEngine.Audio
{
    public partial struct AudioClipPlayable
    {
        PlayableHandle m_Handle;

        internal AudioClipPlayable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        public static explicit operator AudioClipPlayable(Playable playable) { return new AudioClipPlayable(playable.GetHandle()); }

        public static AudioClipPlayable Create(PlayableGraph graph, AudioClip clip, bool looping)
        {
            PlayableHandle handle = PlayableHandle.Null;
            return new AudioClipPlayable(INTERNAL_CALL_InternalCreateAudioClipPlayable(ref graph, clip, looping, ref handle) ? handle : PlayableHandle.Null);
        }

        public AudioClip GetClip() { return INTERNAL_CALL_GetClipInternal(ref m_Handle); }
        public void SetClip(AudioClip value) { INTERNAL_CALL_SetClipInternal(ref m_Handle, value); }
        public bool GetLooped() { return INTERNAL_CALL_GetLoopedInternal(ref m_Handle); }
        public void SetLooped(bool value) { INTERNAL_CALL_SetLoopedInternal(ref m_Handle, value); }
        public bool IsChannelPlaying() { return INTERNAL_CALL_GetIsPlayingInternal(ref m_Handle); }
        public double GetStartDelay() { return INTERNAL_CALL_GetStartDelayInternal(ref m_Handle); }
        public void SetStartDelay(double value) { INTERNAL_CALL_SetStartDelayInternal(ref m_Handle, value); }
        public double GetPauseDelay() { return INTERNAL_CALL_GetPauseDelayInternal(ref m_Handle); }
        public void SetPauseDelay(double value) { INTERNAL_CALL_SetPauseDelayInternal(ref m_Handle, value); }
        /// <summary>Whether the handle names a clip playable.</summary>
        public static bool IsClipPlayable(PlayableHandle handle) { return INTERNAL_CALL_ValidateType(ref handle); }
    }

    public partial struct AudioMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AudioMixerPlayable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        public static explicit operator AudioMixerPlayable(Playable playable) { return new AudioMixerPlayable(playable.GetHandle()); }

        public static AudioMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeInputVolumes = false)
        {
            PlayableHandle handle = PlayableHandle.Null;
            return new AudioMixerPlayable(INTERNAL_CALL_CreateAudioMixerPlayableInternal(ref graph, inputCount, normalizeInputVolumes, ref handle) ? handle : PlayableHandle.Null);
        }

        public bool GetAutoNormalizeVolumes() { return INTERNAL_CALL_GetAutoNormalizeInternal(ref m_Handle); }
        public void SetAutoNormalizeVolumes(bool value) { INTERNAL_CALL_SetAutoNormalizeInternal(ref m_Handle, value); }
    }

    public partial struct AudioPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AudioPlayableOutput(PlayableOutputHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static AudioPlayableOutput Null { get { return new AudioPlayableOutput(PlayableOutputHandle.Null); } }

        public static explicit operator AudioPlayableOutput(PlayableOutput output) { return new AudioPlayableOutput(output.GetHandle()); }

        public static AudioPlayableOutput Create(PlayableGraph graph, string name, AudioSource target)
        {
            PlayableOutputHandle handle;
            if (!AudioPlayableGraphExtensions.InternalCreateAudioOutput(ref graph, name, out handle))
                return Null;
            AudioPlayableOutput output = new AudioPlayableOutput(handle);
            output.SetTarget(target);
            return output;
        }

        public AudioSource GetTarget() { return INTERNAL_CALL_InternalGetTarget(ref m_Handle); }
        public void SetTarget(AudioSource value) { INTERNAL_CALL_InternalSetTarget(ref m_Handle, value); }
    }
}

namespace QueltEngine.Playables
{
    public static partial class AudioPlayableGraphExtensions
    {
        internal static bool InternalCreateAudioOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle)
        {
            handle = PlayableOutputHandle.Null;
            return INTERNAL_CALL_InternalCreateAudioOutput(ref graph, name, ref handle);
        }
    }
}
