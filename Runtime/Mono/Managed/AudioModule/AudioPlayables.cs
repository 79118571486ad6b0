// The audio kinds of playables and of playable output, as scripts hold them: values wrapping the
// graph's handles; a general playable or output converts to them.
using QueltEngine.Playables;

namespace QueltEngine.Audio
{
    public struct AudioClipPlayable
    {
        PlayableHandle m_Handle;

        internal AudioClipPlayable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        public static explicit operator AudioClipPlayable(Playable playable) { return new AudioClipPlayable(playable.GetHandle()); }
    }

    public struct AudioMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AudioMixerPlayable(PlayableHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableHandle GetHandle() { return m_Handle; }

        public static explicit operator AudioMixerPlayable(Playable playable) { return new AudioMixerPlayable(playable.GetHandle()); }
    }

    public struct AudioPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AudioPlayableOutput(PlayableOutputHandle handle)
        {
            m_Handle = handle;
        }

        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static AudioPlayableOutput Null { get { return new AudioPlayableOutput(PlayableOutputHandle.Null); } }

        public static explicit operator AudioPlayableOutput(PlayableOutput output) { return new AudioPlayableOutput(output.GetHandle()); }
    }
}
