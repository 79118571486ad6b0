// The audio playables' and the audio output's calls: creation with their settings, the clip and
// delay accessors, the type test, the mixer's normalise flag, the output's target, a handle of
// another kind answering the neutral values and one never created raising.
using System;
using QueltEngine;
using QueltEngine.Audio;
using QueltEngine.Playables;
using Object = QueltEngine.Object;

public class AudioPlayableChecks : CheckGroup
{
    public override string Name { get { return "AudioPlayables"; } }

    public override void Run()
    {
        PlayableGraph graph = PlayableGraph.Create();
        AudioClip clip = AudioClip.Create("Audio Playable Check", 4410, 1, 44100, false);
        AudioClipPlayable playable = AudioClipPlayable.Create(graph, clip, true);
        Check.Equal(true, playable.GetHandle().IsValid(), "a clip playable");
        Check.Equal(clip, playable.GetClip(), "its clip");
        Check.Equal(true, playable.GetLooped(), "its looping flag");
        playable.SetLooped(false);
        Check.Equal(false, playable.GetLooped(), "the looping flag set");
        Check.Equal(false, playable.IsChannelPlaying(), "no channel before a frame");
        playable.SetStartDelay(0.5);
        playable.SetPauseDelay(1.25);
        Check.Equal(0.5, playable.GetStartDelay(), "the start delay");
        Check.Equal(1.25, playable.GetPauseDelay(), "the pause delay");
        playable.SetClip(null);
        Check.Equal(null, playable.GetClip(), "the clip cleared");
        Check.Equal(true, AudioClipPlayable.IsClipPlayable(playable.GetHandle()), "the clip playable's type");
        Check.Equal(typeof(AudioClipPlayable), playable.GetHandle().GetPlayableType(), "the clip playable's class");

        AudioMixerPlayable mixer = AudioMixerPlayable.Create(graph, 2, true);
        Check.Equal(2, mixer.GetHandle().GetInputCount(), "the mixer's inputs");
        Check.Equal(true, mixer.GetAutoNormalizeVolumes(), "the normalise flag");
        mixer.SetAutoNormalizeVolumes(false);
        Check.Equal(false, mixer.GetAutoNormalizeVolumes(), "the normalise flag set");
        Check.Equal(false, AudioClipPlayable.IsClipPlayable(mixer.GetHandle()), "a mixer is no clip playable");
        Check.Equal(typeof(AudioMixerPlayable), mixer.GetHandle().GetPlayableType(), "the mixer playable's class");

        // A handle of another kind changes nothing and answers the neutral values.
        AudioMixerPlayable notAMixer = (AudioMixerPlayable)Playable.Create(graph);
        notAMixer.SetAutoNormalizeVolumes(true);
        Check.Equal(false, notAMixer.GetAutoNormalizeVolumes(), "a plain playable as a mixer");
        AudioClipPlayable notAClip = (AudioClipPlayable)Playable.Create(graph);
        Check.Equal(null, notAClip.GetClip(), "a plain playable as a clip playable");
        Check.Equal(0.0, notAClip.GetStartDelay(), "a plain playable's start delay");

        GameObject holder = new GameObject("Audio Playable Output Check");
        AudioSource source = holder.AddComponent<AudioSource>();
        AudioPlayableOutput output = AudioPlayableOutput.Create(graph, "Audio", source);
        Check.Equal(source, output.GetTarget(), "the output's target");
        Check.Equal(typeof(AudioPlayableOutput), output.GetHandle().GetPlayableOutputType(), "the output's class");
        output.SetTarget(null);
        Check.Equal(null, output.GetTarget(), "the target cleared");
        Check.Equal(1, graph.GetOutputCount(), "the graph's outputs");

        Check.Throws<ArgumentException>(() => default(AudioClipPlayable).GetLooped(),
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method",
            "a clip playable never created");
        graph.Destroy();
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(clip);
    }
}
