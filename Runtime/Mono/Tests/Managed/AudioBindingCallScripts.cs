// A loop that crosses into the audio bindings from C#, for the audio binding benchmark: a source's
// time read through its binding, count times.
using QueltEngine;

namespace QueltTests
{
    public static class AudioBindingCalls
    {
        public static float ReadTimes(AudioSource source, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += source.time;
            return sum;
        }
    }
}
