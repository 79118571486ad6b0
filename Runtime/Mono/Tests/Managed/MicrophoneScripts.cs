// A script's walk over the microphone's calls, for the audio tests that install record drivers (or
// none): the listed devices, a recording started and ended on one, its clip, a refused length and
// an unknown device's capabilities, one line per call.
using QueltEngine;

namespace QueltTests
{
    public static class MicrophoneLog
    {
        static AudioClip s_Recorded;

        /// The clip the last recording made (null for none), handed over once.
        public static AudioClip TakeClip()
        {
            AudioClip clip = s_Recorded;
            s_Recorded = null;
            return clip;
        }

        public static string Devices()
        {
            return string.Join(",", Microphone.devices);
        }

        public static string Record(string device)
        {
            string log = "";
            AudioClip clip = Microphone.Start(device, false, 1, 8000);
            s_Recorded = clip;
            // Compared as plain references: the object model's calls are not bound in these tests.
            log += "start " + ((object)clip == null ? "null" : clip.frequency + " " + clip.samples) + "\n";
            log += "recording " + Microphone.IsRecording(device) + "\n";
            log += "position " + Microphone.GetPosition(device) + "\n";
            Microphone.End(device);
            log += "after end " + Microphone.IsRecording(device) + "\n";
            log += "no length " + ((object)Microphone.Start(device, false, 0, 8000) == null ? "null" : "clip") + "\n";
            int min = -7, max = -9;
            Microphone.GetDeviceCaps(device, out min, out max);
            log += "caps " + min + " " + max + "\n";
            return log;
        }
    }
}
