// The game clock as scripts read it: the frame clock (or the fixed clock inside a fixed step), the
// unscaled clocks, the frame counters and the time scale. Every member is an internal call.
namespace QueltEngine
{
    public sealed partial class Time
    {
        Time() {}
    }
}
