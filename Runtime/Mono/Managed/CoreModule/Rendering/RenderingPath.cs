// The rendering paths a camera or a graphics tier asks for; -1 takes the tier's.
namespace QueltEngine
{
    public enum RenderingPath
    {
        UsePlayerSettings = -1,
        VertexLit = 0,
        Forward = 1,
        DeferredLighting = 2,
        DeferredShading = 3,
    }
}
