// Loops that cross into the audio bindings from C#, for the audio binding benchmark: a source's
// time read through its binding, count times, and the same read through an internal call that
// takes the same argument but reaches the engine source through a pointer the benchmark holds.
using System.Runtime.CompilerServices;
using QueltEngine;

namespace QueltTests
{
    public static class AudioBindingCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float BareTime(AudioSource source);

        public static float ReadBareTimes(AudioSource source, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += BareTime(source);
            return sum;
        }

        public static float ReadTimes(AudioSource source, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += source.time;
            return sum;
        }
    }
}
