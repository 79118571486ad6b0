using QueltEngine.Playables;

namespace QueltEngine.Animations
{
    // The animation playables and output as values over their handles; their calls come with the
    // playables' own tables.
    public partial struct AnimationClipPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationClipPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public partial struct AnimationMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationMixerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public partial struct AnimationLayerMixerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationLayerMixerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public partial struct AnimationOffsetPlayable
    {
        PlayableHandle m_Handle;

        internal AnimationOffsetPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public partial struct AnimatorControllerPlayable
    {
        PlayableHandle m_Handle;

        internal AnimatorControllerPlayable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle GetHandle() { return m_Handle; }
    }

    public partial struct AnimationPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AnimationPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }
        public PlayableOutputHandle GetHandle() { return m_Handle; }
    }
}
