// A buffer of structured data on the device. Its native buffer and its constructor come with the
// compute bindings; until then scripts can only pass none where a buffer is taken.
namespace QueltEngine
{
    public sealed partial class ComputeBuffer
    {
        ComputeBuffer() {}
    }
}
