// The collider of a tilemap's tiles: a 2D collider whose shapes the engine builds from the tiles'
// outlines; scripts reach it through what every 2D collider offers.
namespace QueltEngine.Tilemaps
{
    public sealed partial class TilemapCollider2D : Collider2D
    {
    }
}
