// The components that play and hear sound. Their engine side lives in the audio module; here they
// are the types the engine hands to scripts, with the overloads that reach the internal calls the
// build generates from the audio module's table.
namespace QueltEngine
{
    public partial class AudioBehaviour : Behaviour
    {
    }

    public sealed partial class AudioSource : AudioBehaviour
    {
        public void Play() { Play(0UL); }

        public void Pause() { INTERNAL_CALL_Pause(this); }

        public void UnPause() { INTERNAL_CALL_UnPause(this); }

        public void PlayOneShot(AudioClip clip) { PlayOneShot(clip, 1f); }

        public void PlayOneShot(AudioClip clip, float volumeScale) { PlayOneShotHelper(this, clip, volumeScale); }

        public void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }

        public void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, window); }
    }

    public sealed partial class AudioListener : AudioBehaviour
    {
        public static void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }

        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, window); }
    }
}
