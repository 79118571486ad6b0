// The compute shader asset as scripts see it: kernels found by name, parameters set by property
// name or ID, dispatches. Its internal calls come with the compute family.
namespace QueltEngine
{
    public sealed partial class ComputeShader : Object
    {
        ComputeShader() {}
    }
}
