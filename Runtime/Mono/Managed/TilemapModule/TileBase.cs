// The base of every tile asset. The engine calls a tile's GetTileData, StartUp and
// GetTileAnimationData only where a class below TileBase defines them; RefreshTile is found
// here too, and refreshes the tile's own cell.
namespace QueltEngine.Tilemaps
{
    public abstract class TileBase : ScriptableObject
    {
        public virtual void RefreshTile(Vector3Int position, ITilemap tilemap)
        {
            tilemap.RefreshTile(position);
        }

        public virtual void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) {}

        public virtual bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
        {
            return false;
        }

        public virtual bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
        {
            return false;
        }
    }
}
