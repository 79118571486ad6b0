// Profiler markers of the interface system; the engine records nothing for them.
namespace QueltEngine
{
    public static partial class UISystemProfilerApi
    {
        public enum SampleType
        {
            Layout = 0,
            Render = 1,
        }
    }
}
