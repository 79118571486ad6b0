// The command buffer loop of the binding benchmarks: one buffer, kept by the class, re-recorded
// with `count` global-float commands per run (the recording's capacity stays between runs).
using QueltEngine;
using QueltEngine.Rendering;

namespace QueltTests
{
    public static class CommandBufferLoops
    {
        static CommandBuffer s_Buffer;

        public static int Record(int nameID, int count)
        {
            if (s_Buffer == null)
                s_Buffer = new CommandBuffer();
            s_Buffer.Clear();
            for (int i = 0; i < count; ++i)
                s_Buffer.SetGlobalFloat(nameID, i);
            return s_Buffer.sizeInBytes;
        }
    }
}
