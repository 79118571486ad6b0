// Loops that cross into the core bindings from C#, for the internal-call benchmarks: a Transform
// read-out through its binding, and an internal call that does nothing, the runtime's own floor.
using System.Runtime.CompilerServices;
using QueltEngine;

namespace QueltTests
{
    public static class BindingCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Empty();

        public static int CallEmpty(int count)
        {
            for (int i = 0; i < count; ++i)
                Empty();
            return count;
        }

        public static float ReadPositions(QueltEngine.Transform transform, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += transform.position.x;
            return sum;
        }
    }
}
