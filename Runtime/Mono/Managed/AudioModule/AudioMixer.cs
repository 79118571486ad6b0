// A mixer asset, its snapshots and its groups as scripts see them. The calls go to the engine's
// mixer; an unknown name is reported there and answers false.
namespace QueltEngine.Audio
{
    /// <summary>How a mixer's snapshot transitions follow time.</summary>
    public enum AudioMixerUpdateMode
    {
        Normal = 0,
        UnscaledTime = 1,
    }

    public partial class AudioMixer : Object
    {
        AudioMixer() {}
    }

    public partial class AudioMixerSnapshot : Object
    {
        AudioMixerSnapshot() {}
    }

    public partial class AudioMixerGroup : Object
    {
        AudioMixerGroup() {}
    }
}
