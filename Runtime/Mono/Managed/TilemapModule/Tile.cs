// The tile asset of the tilemap module's assembly.
namespace QueltEngine.Tilemaps
{
    public class Tile : QueltEngine.ScriptableObject {}
}
