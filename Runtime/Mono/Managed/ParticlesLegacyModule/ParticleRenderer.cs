// The legacy particle renderer as scripts see it; every member is an internal call, declared by
// the build from the legacy particles' table.
namespace QueltEngine
{
    public sealed partial class ParticleRenderer : Renderer
    {
    }
}
