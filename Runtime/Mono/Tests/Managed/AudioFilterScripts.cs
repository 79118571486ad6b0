// A script filter for the audio tests: by its mode it leaves the block alone (0), halves it (1),
// zeroes it (2) or throws after zeroing (3), and writes down the last Length and channel count
// it was handed and how often it ran.
using QueltEngine;

namespace QueltTests
{
    public class AudioFilterScale : MonoBehaviour
    {
        static volatile int s_Mode;
        static volatile int s_Calls;
        static volatile int s_Length;
        static volatile int s_Channels;

        void OnAudioFilterRead(float[] data, int channels)
        {
            s_Length = data.Length;
            s_Channels = channels;
            ++s_Calls;
            if (s_Mode == 0)
                return;
            for (int index = 0; index < data.Length; ++index)
                data[index] = s_Mode == 1 ? data[index] * 0.5f : 0.0f;
            if (s_Mode == 3)
                throw new System.InvalidOperationException("filter failed");
        }

        public static void SetMode(int mode) { s_Mode = mode; }

        // "calls N length L channels C", the count emptied.
        public static string Take()
        {
            string seen = "calls " + s_Calls + " length " + s_Length + " channels " + s_Channels;
            s_Calls = 0;
            return seen;
        }
    }
}
