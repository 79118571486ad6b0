// The terrain data a terrain collider is built on. The player has no terrain module assembly yet,
// so the collider's own assembly declares the class its property hands out.
namespace QueltEngine
{
    public sealed class TerrainData : Object
    {
    }
}
