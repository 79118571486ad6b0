// The audio settings as scripts see them: the sound system's clock, rate and configuration over
// the internal calls the build generates from the audio module's table, and the notifications the
// engine raises through the two invokers below.
namespace QueltEngine
{
    public static partial class AudioSettings
    {
        /// <summary>The handler of a configuration change; deviceWasChanged is true when the output
        /// device changed under the sound system, false when a script reconfigured it.</summary>
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration configuration;
            INTERNAL_CALL_GetConfiguration(out configuration);
            return configuration;
        }

        /// <summary>Restarts the sound system with the configuration; false when it could not.</summary>
        public static bool Reset(AudioConfiguration config) { return INTERNAL_CALL_Reset(ref config); }

        /// <summary>Raised once per frame, after the sound system's own update.</summary>
        internal static event System.Action OnAudioManagerUpdate;

        /// <summary>Raised after every Play and PlayOneShot of a source.</summary>
        internal static event System.Action<AudioSource> OnAudioSourcePlay;

        // Called by the engine after it reconfigured or lost its output device.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }

        // Called by the engine at the end of every audio frame.
        internal static void InvokeOnAudioManagerUpdate()
        {
            if (OnAudioManagerUpdate != null)
                OnAudioManagerUpdate();
        }

        // Called by the engine after a source started playing.
        internal static void InvokeOnAudioSourcePlay(AudioSource source)
        {
            if (OnAudioSourcePlay != null)
                OnAudioSourcePlay(source);
        }
    }
}
