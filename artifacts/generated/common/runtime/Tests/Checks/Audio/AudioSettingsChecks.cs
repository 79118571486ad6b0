// The audio settings and the listener-wide calls on the running sound system: the configuration
// record, the deprecated sample-rate setter that still resets, the DSP buffer, the whole mix's
// data with its channel check, and the global pause and volume.
using System;
using QueltEngine;

public class AudioSettingsChecks : CheckGroup
{
    public override string Name { get { return "AudioSettings"; } }

    public override void Run()
    {
        AudioConfiguration start = AudioSettings.GetConfiguration();
        Check.Equal(AudioSettings.outputSampleRate, start.sampleRate, "the configuration's rate");
        Check.Equal(AudioSpeakerMode.Stereo, start.speakerMode, "a stereo mix");
        int length, count;
        AudioSettings.GetDSPBufferSize(out length, out count);
        Check.Equal(start.dspBufferSize, length, "the DSP buffer's length");
        Check.True(count > 0, "buffers counted");

        // Deprecated, but it still resets the sound system with the new rate.
        int rate = start.sampleRate == 48000 ? 44100 : 48000;
        AudioLogRecorder.Expect(() => AudioSettings.outputSampleRate = rate, "setting the output rate",
            "Warning Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
                + "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
        Check.Equal(rate, AudioSettings.outputSampleRate, "the rate after the reset");
        Check.True(AudioSettings.Reset(start), "back to the first configuration");
        Check.Equal(start.sampleRate, AudioSettings.outputSampleRate, "the first rate again");
        Check.True(AudioSettings.dspTime >= 0.0, "the DSP clock");

        float[] samples = new float[256];
        AudioListener.GetOutputData(samples, 1);
        AudioListener.GetSpectrumData(samples, 0, FFTWindow.Hanning);
        const string outputChannel = "AudioListener.GetOutputDataHelper failed; invalid channel";
        const string spectrumChannel = "AudioListener.GetSpectrumDataHelper failed; invalid channel";
        Check.Throws<ArgumentException>(() => AudioListener.GetOutputData(samples, 2), outputChannel, "the channel past the mix's");
        Check.Throws<ArgumentException>(() => AudioListener.GetOutputData(samples, -1), outputChannel, "a negative channel");
        Check.Throws<ArgumentException>(() => AudioListener.GetSpectrumData(samples, 2, FFTWindow.Rectangular), spectrumChannel,
            "the spectrum's channel past the mix's");

        AudioListener.pause = true;
        Check.True(AudioListener.pause, "the listener paused");
        AudioListener.pause = false;
        AudioListener.volume = 0.5f;
        Check.Equal(0.5f, AudioListener.volume, "the listener's volume");
        AudioListener.volume = 1f;
    }
}
