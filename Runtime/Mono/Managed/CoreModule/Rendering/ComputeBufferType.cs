// The kinds of compute buffer a script asks for; bits, combined.
namespace QueltEngine
{
    [System.Flags]
    public enum ComputeBufferType
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        DrawIndirect = 256,
        GPUMemory = 512,
    }
}
