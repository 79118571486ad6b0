// A clip made by script, for the audio tests that play it from native code: its reader writes a
// ramp that is a function of the sample index alone (index % 1000 / 1000), its position callback
// moves the ramp to the frame it is told, and both write down what they saw: the reads, the
// longest array, whether a read ran off the thread that made the clip, and the positions.
using QueltEngine;

namespace QueltTests
{
    public static class AudioScriptClipLog
    {
        static int s_Next;
        static int s_Channels = 1;
        static int s_Reads;
        static int s_Longest;
        static bool s_OffMaker;
        static bool s_Throw;
        static int s_Maker;
        static string s_Positions = "";

        public static float Ramp(int index) { return (index % 1000) / 1000.0f; }

        static void Read(float[] data)
        {
            ++s_Reads;
            if (data.Length > s_Longest)
                s_Longest = data.Length;
            if (System.Threading.Thread.CurrentThread.ManagedThreadId != s_Maker)
                s_OffMaker = true;
            if (s_Throw)
                throw new System.InvalidOperationException("reader failed");
            for (int index = 0; index < data.Length; ++index)
                data[index] = Ramp(s_Next++);
        }

        static void SetPosition(int position)
        {
            s_Positions += position + " ";
            s_Next = position * s_Channels;
        }

        // A clip of lengthSamples frames at 48000 Hz whose callbacks are the ones above.
        public static object Make(int lengthSamples, int channels, bool stream, bool throwing)
        {
            s_Next = 0;
            s_Channels = channels;
            s_Reads = 0;
            s_Longest = 0;
            s_OffMaker = false;
            s_Throw = throwing;
            s_Positions = "";
            s_Maker = System.Threading.Thread.CurrentThread.ManagedThreadId;
            return AudioClip.Create("ramp", lengthSamples, channels, 48000, stream, Read, SetPosition);
        }

        // "reads N longest L offthread|samethread positions P".
        public static string Describe()
        {
            return "reads " + s_Reads + " longest " + s_Longest + " " + (s_OffMaker ? "offthread" : "samethread") +
                " positions " + s_Positions;
        }

        public static int Reads() { return s_Reads; }
    }
}
