// A script-made clip's calls: its shape, its samples written and read back, the refusals of a bad
// offset and of no data, and its load state; and a destroyed clip.
using System;
using QueltEngine;

public class AudioClipChecks : CheckGroup
{
    public override string Name { get { return "AudioClip"; } }

    public override void Run()
    {
        AudioClip clip = AudioClip.Create("AudioClipChecks", 800, 2, 8000, false);
        Check.Equal(2, clip.channels, "the channels");
        Check.Equal(8000, clip.frequency, "the frequency");
        Check.Equal(800, clip.samples, "the frames");
        Check.Equal(0.1f, clip.length, "the length in seconds");
        Check.Equal(AudioDataLoadState.Loaded, clip.loadState, "a made clip is loaded");
        Check.True(clip.isReadyToPlay, "and ready to play");

        // Values a 16-bit sample holds exactly, so that what is read back is what was written.
        float[] written = { 0.5f, -0.25f, 0.125f, -0.5f, 0.75f, 0f };
        Check.True(clip.SetData(written, 797), "three frames written at the last three");
        float[] read = new float[6];
        Check.True(clip.GetData(read, 797), "and read back");
        Check.Equal(string.Join(",", Array.ConvertAll(written, v => v.ToString())),
            string.Join(",", Array.ConvertAll(read, v => v.ToString())), "the frames read back");

        const string badOffset = "AudioClip.SetData failed; invalid offsetSamples";
        Check.Throws<ArgumentException>(() => clip.SetData(written, 800), badOffset, "an offset at the frame count");
        Check.Throws<ArgumentException>(() => clip.SetData(written, -1), badOffset, "a negative offset");
        Check.Throws<ArgumentException>(() => clip.SetData(new float[0], 0), "AudioClip.SetData failed; invalid data", "no samples");
        // The offset is checked before the data.
        Check.Throws<ArgumentException>(() => clip.SetData(new float[0], 800), badOffset, "a bad offset and no samples");

        QueltEngine.Object.DestroyImmediate(clip);
        Check.Throws<NullReferenceException>(() => { int unused = clip.channels; }, null, "a destroyed clip");
        Check.Throws<NullReferenceException>(() => clip.SetData(written, 0), null, "writing to a destroyed clip");
    }
}
