// The source's calls on a source of the check scene: Play's deprecated sample delay, negative
// delays and times as now, times that are no clock refused, the pitch guards, the curves by type
// with their refusals, the removed properties, and a destroyed source.
using System;
using QueltEngine;

public class AudioSourceChecks : CheckGroup
{
    public override string Name { get { return "AudioSource"; } }

    const string kDelayWarning = "Warning Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
    const string kNoClockWarning =
        "Warning A scheduled time that is not a finite number of seconds within the DSP clock's range was ignored.";

    public override void Run()
    {
        GameObject owner = new GameObject("AudioSourceChecks");
        AudioSource source = owner.AddComponent<AudioSource>();
        AudioClip clip = AudioClip.Create("AudioSourceChecksTone", 4410, 1, 44100, false);
        float[] tone = new float[4410];
        for (int i = 0; i < tone.Length; ++i)
            tone[i] = (float)Math.Sin(i * 0.1);
        Check.True(clip.SetData(tone, 0), "the tone's samples");
        source.clip = clip;
        Check.True(source.clip == clip, "the clip set");
        source.loop = true;

        CheckPlayback(source);
        CheckPitch(source);
        CheckCurves(source);
        CheckRemovedProperties(source);

        source.volume = 0.25f;
        source.priority = 7;
        source.rolloffMode = AudioRolloffMode.Linear;
        source.spread = 90f;
        Check.Equal(0.25f, source.volume, "the volume set");
        Check.Equal(7, source.priority, "the priority set");
        Check.Equal(AudioRolloffMode.Linear, source.rolloffMode, "the rolloff mode set");
        Check.Equal(90f, source.spread, "the spread set");
        source.ignoreListenerPause = true;
        Check.True(source.ignoreListenerPause, "ignoring the listener's pause");
        source.clip = null;
        Check.True(source.clip == null, "no clip");

        QueltEngine.Object.DestroyImmediate(owner);
        Check.Throws<NullReferenceException>(() => source.volume = 1f, null, "a destroyed source's setter");
        Check.Throws<NullReferenceException>(() => { float unused = source.pitch; }, null, "a destroyed source's getter");
        // The deprecation is told before the source is found missing; the instance is 0 then.
        string[] heard = AudioLogRecorder.During(() =>
            Check.Throws<NullReferenceException>(() => source.Play(44100UL), null, "a destroyed source's Play"));
        Check.Equal(kDelayWarning, string.Join(" | ", heard), "the warning of a destroyed source's delayed Play");
        // The removed properties never look at the source.
        AudioLogRecorder.Expect(() => Check.Equal(0f, source.minVolume, "a destroyed source's minVolume"),
            "a destroyed source's removed property", "Error minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.");
    }

    static void CheckPlayback(AudioSource source)
    {
        AudioLogRecorder.Expect(() => source.Play(0UL), "Play(0) says nothing");
        Check.True(source.isPlaying, "Play(0) plays");
        source.Stop();
        AudioLogRecorder.Expect(() => source.Play(44100UL), "Play with a delay warns once", kDelayWarning);
        source.Stop();

        AudioLogRecorder.Expect(() => source.PlayDelayed(-3f), "a negative delay says nothing");
        Check.True(source.isPlaying, "a negative delay plays at once");
        source.Stop();
        AudioLogRecorder.Expect(() => source.PlayScheduled(-1.0), "a negative time says nothing");
        Check.True(source.isPlaying, "a negative time plays at once");
        source.Stop();
        Check.True(!source.isPlaying, "stopped");

        // A time the DSP clock cannot hold is refused, and nothing starts.
        AudioLogRecorder.Expect(() => source.PlayDelayed(float.NaN), "a delay that is no number", kNoClockWarning);
        AudioLogRecorder.Expect(() => source.PlayDelayed(float.PositiveInfinity), "an infinite delay", kNoClockWarning);
        AudioLogRecorder.Expect(() => source.PlayScheduled(double.NaN), "a time that is no number", kNoClockWarning);
        AudioLogRecorder.Expect(() => source.PlayScheduled(double.PositiveInfinity), "an infinite time", kNoClockWarning);
        AudioLogRecorder.Expect(() => source.PlayScheduled(1e300), "a time beyond the clock", kNoClockWarning);
        Check.True(!source.isPlaying, "none of those started the source");
    }

    static void CheckPitch(AudioSource source)
    {
        source.pitch = 1.5f;
        Check.Equal(1.5f, source.pitch, "the pitch set");
        const string infinite = "Warning Attempt to set pitch to infinite value from script ignored!";
        AudioLogRecorder.Expect(() => source.pitch = float.PositiveInfinity, "positive infinity", infinite);
        AudioLogRecorder.Expect(() => source.pitch = float.NegativeInfinity, "negative infinity", infinite);
        AudioLogRecorder.Expect(() => source.pitch = float.NaN, "NaN", "Warning Attempt to set pitch to NaN value from script ignored!");
        Check.Equal(1.5f, source.pitch, "the pitch kept");
        source.pitch = 1f;
    }

    static void CheckCurves(AudioSource source)
    {
        AnimationCurve rolloff = source.GetCustomCurve(AudioSourceCurveType.CustomRolloff);
        Check.True(rolloff != null && rolloff.keys.Length > 0, "the rolloff curve's copy");
        int rolloffKeys = rolloff.keys.Length;
        AudioLogRecorder.Expect(() => Check.True(source.GetCustomCurve((AudioSourceCurveType)4) == null, "an unknown type's curve"),
            "an unknown type to GetCustomCurve", "Error Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.");

        const string oneElement = "Error AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.";
        AudioLogRecorder.Expect(() => source.SetCustomCurve(AudioSourceCurveType.CustomRolloff, new AnimationCurve()),
            "a curve without keys", oneElement);
        AudioLogRecorder.Expect(() => source.SetCustomCurve(AudioSourceCurveType.CustomRolloff, null), "no curve", oneElement);
        Check.Equal(rolloffKeys, source.GetCustomCurve(AudioSourceCurveType.CustomRolloff).keys.Length, "the rolloff curve kept");
        AudioLogRecorder.Expect(() => source.SetCustomCurve((AudioSourceCurveType)5, new AnimationCurve(new Keyframe(0f, 1f))),
            "an unknown type to SetCustomCurve", "Error Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.");

        // The spread curve holds the fraction of 360 degrees; the blend and mix curves their values.
        source.SetCustomCurve(AudioSourceCurveType.Spread, new AnimationCurve(new Keyframe(0f, 0.5f)));
        Check.Equal(180f, source.spread, "the spread from its curve");
        source.SetCustomCurve(AudioSourceCurveType.SpatialBlend, new AnimationCurve(new Keyframe(0f, 0.75f)));
        Check.Equal(0.75f, source.spatialBlend, "the spatial blend from its curve");
        source.SetCustomCurve(AudioSourceCurveType.ReverbZoneMix, new AnimationCurve(new Keyframe(0f, 0.5f)));
        Check.Equal(0.5f, source.reverbZoneMix, "the reverb zone mix from its curve");
        AnimationCurve blend = source.GetCustomCurve(AudioSourceCurveType.SpatialBlend);
        Check.Equal(0.75f, blend.keys[0].value, "the blend curve's copy");
        // The copy is the script's own: changing it leaves the source's curve alone.
        blend.MoveKey(0, new Keyframe(0f, 0.1f));
        Check.Equal(0.75f, source.spatialBlend, "the source's curve after its copy changed");
    }

    static void CheckRemovedProperties(AudioSource source)
    {
        string[][] removed = {
            new[] { "rolloffFactor", "Error rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead." },
            new[] { "minVolume", "Error minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead." },
            new[] { "maxVolume", "Error maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead." },
        };
        float minDistance = source.minDistance;
        foreach (string[] row in removed)
        {
            string name = row[0];
            AudioLogRecorder.Expect(() => {
                float value = name == "rolloffFactor" ? source.rolloffFactor : name == "minVolume" ? source.minVolume : source.maxVolume;
                Check.Equal(0f, value, name + " reads 0");
            }, name + "'s getter", row[1]);
            AudioLogRecorder.Expect(() => {
                if (name == "rolloffFactor")
                    source.rolloffFactor = 3f;
                else if (name == "minVolume")
                    source.minVolume = 3f;
                else
                    source.maxVolume = 3f;
            }, name + "'s setter", row[1]);
        }
        Check.Equal(minDistance, source.minDistance, "the removed setters stored nothing");
    }
}
