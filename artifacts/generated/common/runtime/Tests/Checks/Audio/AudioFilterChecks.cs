// The built-in filters' calls on filters of a check object: the echo's whole delay, the chorus's
// lost feedback, the reverb's preset, the low-pass cutoff and its curve with its refusal, and
// destroyed filters.
using System;
using QueltEngine;

public class AudioFilterChecks : CheckGroup
{
    public override string Name { get { return "AudioFilters"; } }

    public override void Run()
    {
        GameObject owner = new GameObject("AudioFilterChecks");
        owner.AddComponent<AudioSource>();
        AudioEchoFilter echo = owner.AddComponent<AudioEchoFilter>();
        AudioChorusFilter chorus = owner.AddComponent<AudioChorusFilter>();
        AudioLowPassFilter lowPass = owner.AddComponent<AudioLowPassFilter>();
        AudioReverbFilter reverb = owner.AddComponent<AudioReverbFilter>();
        AudioHighPassFilter highPass = owner.AddComponent<AudioHighPassFilter>();
        AudioDistortionFilter distortion = owner.AddComponent<AudioDistortionFilter>();

        echo.delay = 10.9f;
        Check.Equal(10f, echo.delay, "the echo's delay in whole units");
        echo.delay = -4f;
        Check.Equal(0f, echo.delay, "a negative delay");
        echo.delay = 10f;
        echo.delay = float.NaN;
        Check.Equal(0f, echo.delay, "a delay that is not a number");
        echo.delay = float.PositiveInfinity;
        Check.Equal(4294967295f, echo.delay, "an endless delay holds at the largest whole delay");
        echo.wetMix = 0.25f;
        Check.Equal(0.25f, echo.wetMix, "the echo's wet mix");

        chorus.feedback = 0.7f;
        Check.Equal(0f, chorus.feedback, "the chorus has no feedback");
        chorus.depth = 0.5f;
        Check.Equal(0.5f, chorus.depth, "the chorus's depth");
        highPass.cutoffFrequency = 1234f;
        Check.Equal(1234f, highPass.cutoffFrequency, "the high-pass cutoff");
        distortion.distortionLevel = 0.3f;
        Check.Equal(0.3f, distortion.distortionLevel, "the distortion level");

        // The values of the user preset are the script's; a named preset brings its own.
        reverb.reverbPreset = AudioReverbPreset.User;
        reverb.room = -500f;
        Check.Equal(-500f, reverb.room, "the user reverb's room");
        reverb.reverbPreset = AudioReverbPreset.Cave;
        Check.Equal(AudioReverbPreset.Cave, reverb.reverbPreset, "the reverb's preset");
        Check.True(reverb.room != -500f, "the preset's room in place of the script's");

        lowPass.cutoffFrequency = 2000f;
        Check.True(Math.Abs(lowPass.cutoffFrequency - 2000f) < 0.5f, "the low-pass cutoff through its curve: " + lowPass.cutoffFrequency);
        int keys = lowPass.customCutoffCurve.keys.Length;
        AudioLogRecorder.Expect(() => lowPass.customCutoffCurve = null, "no cutoff curve",
            "Error AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.");
        Check.Equal(keys, lowPass.customCutoffCurve.keys.Length, "the cutoff curve kept");
        lowPass.customCutoffCurve = new AnimationCurve(new Keyframe(0f, 0.5f), new Keyframe(1f, 0.1f));
        Check.Equal(2, lowPass.customCutoffCurve.keys.Length, "the cutoff curve set");
        lowPass.lowpassResonanceQ = 2f;
        Check.Equal(2f, lowPass.lowpassResonanceQ, "the resonance");

        QueltEngine.Object.DestroyImmediate(owner);
        Check.Equal(0f, chorus.feedback, "a destroyed chorus's feedback");
        chorus.feedback = 1f;
        Check.Throws<NullReferenceException>(() => echo.delay = 20f, null, "a destroyed echo's delay");
        Check.Throws<NullReferenceException>(() => reverb.room = 0f, null, "a destroyed reverb's room");
        Check.Throws<NullReferenceException>(() => lowPass.customCutoffCurve = new AnimationCurve(new Keyframe(0f, 1f)), null,
            "a destroyed low-pass filter's curve");
    }
}
