// The profiler's script API. The player carries no profiler capture: the switches stay off and the
// sample markers do nothing; the memory totals are the memory manager's own.
using System;

namespace QueltEngine.Profiling
{
    public sealed partial class Profiler
    {
        Profiler() {}
    }

    public partial class Sampler
    {
        internal IntPtr m_Ptr;

        internal Sampler() {}

        public Recorder GetRecorder() { return GetRecorderInternal(); }

        public static Sampler Get(string name) { return GetSamplerInternal(name); }
    }

    public sealed partial class CustomSampler : Sampler
    {
        internal CustomSampler() {}

        public static CustomSampler Create(string name) { return CreateInternal(name); }

        public void Begin(Object targetObject) { BeginWithObject(targetObject); }
    }

    public sealed partial class Recorder
    {
        internal IntPtr m_Ptr;

        internal Recorder() {}
    }
}

namespace QueltEngine
{
    public sealed partial class PlayerConnectionInternal
    {
        PlayerConnectionInternal() {}

        public static bool Connected { get { return IsConnected(); } }
    }

    public sealed partial class RuntimeUndo
    {
        RuntimeUndo() {}
    }
}
