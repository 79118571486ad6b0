// What a script does with a mixer, for the mixer's binding tests: each step writes what it got
// (or the exception's type and message) so the native test can read the whole run at once.
using System;
using QueltEngine;
using QueltEngine.Audio;

namespace QueltTests
{
    public static class AudioMixerScript
    {
        static string s_Log = "";

        static void Note(string text) { s_Log += text + "\n"; }

        static void Try(string step, Action action)
        {
            try
            {
                action();
                Note(step + ": ok");
            }
            catch (Exception e)
            {
                Note(step + ": " + e.GetType().Name + ": " + e.Message);
            }
        }

        // Wrappers are compared as references: the runner registers only the audio calls.
        static bool Same(object a, object b) { return ReferenceEquals(a, b); }

        public static string Run(AudioMixer mixer, AudioMixer other, AudioMixerGroup music)
        {
            s_Log = "";
            Note("SetFloat " + mixer.SetFloat("MusicVol", -6f));
            float value;
            bool found = mixer.GetFloat("MusicVol", out value);
            Note("GetFloat " + found + " " + value.ToString(System.Globalization.CultureInfo.InvariantCulture));
            Note("GetFloat Nope " + mixer.GetFloat("Nope", out value));
            Note("ClearFloat " + mixer.ClearFloat("MusicVol"));
            AudioMixerGroup[] groups = mixer.FindMatchingGroups("Master");
            string owners = "";
            foreach (AudioMixerGroup group in groups)
                owners += Same(group.audioMixer, mixer) ? "m" : "?";
            Note("FindMatchingGroups " + groups.Length + " " + owners + " " + Same(groups[1], music));
            Note("FindMatchingGroups Music " + mixer.FindMatchingGroups("Music").Length);
            AudioMixerSnapshot quiet = mixer.FindSnapshot("Quiet");
            Note("FindSnapshot " + !Same(quiet, null) + " " + Same(quiet.audioMixer, mixer));
            Note("FindSnapshot Nope " + Same(mixer.FindSnapshot("Nope"), null));
            AudioMixerSnapshot start = mixer.FindSnapshot("Snapshot");
            AudioMixerSnapshot foreign = other.FindSnapshot("Quiet");
            Try("lengths", () => mixer.TransitionToSnapshots(new[] { start, quiet }, new[] { 1f }, 1f));
            Try("null first", () => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] { null }, new float[0], 1f));
            Try("foreign", () => mixer.TransitionToSnapshots(new[] { foreign }, new[] { 1f }, 1f));
            Try("not a number", () => mixer.TransitionToSnapshots(new[] { quiet }, new[] { float.NaN }, 1f));
            Try("weighted", () => mixer.TransitionToSnapshots(new[] { start, quiet }, new[] { 1f, 3f }, 0f));
            Try("TransitionTo", () => quiet.TransitionTo(0f));
            mixer.updateMode = AudioMixerUpdateMode.UnscaledTime;
            Note("updateMode " + mixer.updateMode);
            Note("output " + Same(mixer.outputAudioMixerGroup, null));
            mixer.outputAudioMixerGroup = groups[1];
            Note("output own " + Same(mixer.outputAudioMixerGroup, null));
            return s_Log;
        }

        // A mixer whose object is gone.
        public static string Destroyed(AudioMixer gone)
        {
            s_Log = "";
            Try("destroyed", () => gone.SetFloat("MusicVol", 0f));
            Try("destroyed snapshot list", () => gone.TransitionToSnapshots(new AudioMixerSnapshot[0], new float[0], 0f));
            return s_Log;
        }
    }
}
