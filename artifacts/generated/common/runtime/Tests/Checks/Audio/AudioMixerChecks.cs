// The mixer's, its snapshots' and its groups' calls on the mixer the game's resources hold: exposed
// values, group and snapshot lookups, the weighted transition's refusals with their texts, the
// update mode and the output routing with its loop check.
using System;
using QueltEngine;
using QueltEngine.Audio;

public class AudioMixerChecks : CheckGroup
{
    public override string Name { get { return "AudioMixer"; } }

    public override void Run()
    {
        AudioMixer mixer = Resources.Load<AudioMixer>("mixerchecks/mixer");
        AudioMixer other = Resources.Load<AudioMixer>("mixerchecks/other");
        Check.True(mixer != null && other != null, "the game's two mixers");
        Check.Equal("MixerChecks", mixer.name, "the mixer's name");

        Check.Equal(true, mixer.SetFloat("MusicVol", -6f), "setting the exposed volume");
        float value = 0f;
        Check.Equal(true, mixer.GetFloat("MusicVol", out value), "reading it back");
        Check.Equal(-6f, value, "the value set");
        Check.Equal(false, mixer.GetFloat("Nope", out value), "an unknown exposed name");
        Check.Equal(false, mixer.SetFloat("musicvol", 0f), "exposed names are case-sensitive");
        Check.Equal(true, mixer.ClearFloat("MusicVol"), "clearing the value");

        AudioMixerGroup[] groups = mixer.FindMatchingGroups("Master");
        Check.Equal(3, groups.Length, "the groups below Master");
        Check.Equal("Master", groups[0].name, "the first group");
        Check.Equal("Music", groups[1].name, "the second group");
        Check.Equal("SFX", groups[2].name, "the third group");
        foreach (AudioMixerGroup group in groups)
            Check.True(group.audioMixer == mixer, group.name + "'s mixer");
        AudioMixerGroup[] music = mixer.FindMatchingGroups("Music");
        Check.Equal(1, music.Length, "the groups matching Music");
        Check.True(music[0] == groups[1], "Music itself");

        AudioMixerSnapshot start = mixer.FindSnapshot("Snapshot");
        AudioMixerSnapshot quiet = mixer.FindSnapshot("Quiet");
        Check.True(start != null && quiet != null, "the two snapshots");
        Check.Equal("Quiet", quiet.name, "the snapshot found by name");
        Check.True(quiet.audioMixer == mixer, "the snapshot's mixer");
        Check.True(mixer.FindSnapshot("Nope") == null, "an unknown snapshot");
        AudioMixerSnapshot foreign = other.FindSnapshot("Quiet");
        Check.True(foreign != null && foreign.audioMixer == other, "the other mixer's snapshot");

        Check.Throws<ArgumentException>(() => mixer.TransitionToSnapshots(new[] { start, quiet }, new[] { 1f }, 1f),
            "Number of items in name and weight lists don't match!", "a weight short");
        // The null is found before the lengths are compared.
        Check.Throws<ArgumentException>(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] { null }, new float[0], 1f),
            "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'MixerChecks'", "a null snapshot");
        Check.Throws<ArgumentException>(() => mixer.TransitionToSnapshots(new[] { foreign }, new[] { 1f }, 1f),
            "Snapshot 'Quiet' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'MixerChecks'",
            "another mixer's snapshot");
        Check.Throws<ArgumentException>(() => mixer.TransitionToSnapshots(new[] { quiet }, new[] { float.NaN }, 1f),
            "Weight 0 passed to AudioMixer.TransitionToSnapshots is not a number", "a weight that is not a number");
        mixer.TransitionToSnapshots(new[] { start, quiet }, new[] { 1f, 3f }, 0f);
        quiet.TransitionTo(0.5f);
        start.TransitionTo(0f);

        Check.Equal(AudioMixerUpdateMode.Normal, mixer.updateMode, "the stored update mode");
        mixer.updateMode = AudioMixerUpdateMode.UnscaledTime;
        Check.Equal(AudioMixerUpdateMode.UnscaledTime, mixer.updateMode, "the update mode set");
        mixer.updateMode = AudioMixerUpdateMode.Normal;

        // A group of the mixer itself would route it into itself: refused, and it keeps no output.
        Check.True(mixer.outputAudioMixerGroup == null, "no output group at first");
        mixer.outputAudioMixerGroup = groups[1];
        Check.True(mixer.outputAudioMixerGroup == null, "its own group refused");
        other.outputAudioMixerGroup = groups[2];
        Check.True(other.outputAudioMixerGroup == groups[2], "the other mixer routed into SFX");
        other.outputAudioMixerGroup = null;
        Check.True(other.outputAudioMixerGroup == null, "and back to the device");
    }
}
