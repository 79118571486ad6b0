// The tilemap component as scripts see it: its bounds and appearance, and the cells, edited one at
// a time, in lists, in blocks and by fills. Cells cross to the engine by address, struct results
// come back through out parameters, tiles travel as the engine objects they are.
using System.Runtime.CompilerServices;

namespace QueltEngine.Tilemaps
{
    public sealed partial class Tilemap : GridLayout
    {
        public enum Orientation
        {
            XY = 0,
            XZ = 1,
            YX = 2,
            YZ = 3,
            ZX = 4,
            ZY = 5,
            Custom = 6,
        }

        public extern Grid layoutGrid
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(this, out value); return value; }
        }

        public extern float animationFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Color color
        {
            get { Color value; INTERNAL_get_color(this, out value); return value; }
            set { INTERNAL_set_color(this, ref value); }
        }

        public Vector3Int origin
        {
            get { Vector3Int value; INTERNAL_get_origin(this, out value); return value; }
            set { INTERNAL_set_origin(this, ref value); }
        }

        public Vector3Int size
        {
            get { Vector3Int value; INTERNAL_get_size(this, out value); return value; }
            set { INTERNAL_set_size(this, ref value); }
        }

        public Vector3 tileAnchor
        {
            get { Vector3 value; INTERNAL_get_tileAnchor(this, out value); return value; }
            set { INTERNAL_set_tileAnchor(this, ref value); }
        }

        public extern Orientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public Matrix4x4 orientationMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_orientationMatrix(this, out value); return value; }
            set { INTERNAL_set_orientationMatrix(this, ref value); }
        }

        public TileBase GetTileAsset(Vector3Int position)
        {
            return INTERNAL_CALL_GetTileAsset(this, ref position) as TileBase;
        }

        public void SetTileAsset(Vector3Int position, TileBase tile)
        {
            INTERNAL_CALL_SetTileAsset(this, ref position, tile);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTileAssets(Vector3Int[] positionArray, TileBase[] tileArray);

        public void SetTileAssetsBlock(Vector3Int position, Vector3Int blockSize, TileBase[] tileArray)
        {
            INTERNAL_CALL_SetTileAssetsBlock(this, ref position, ref blockSize, tileArray);
        }

        public TileBase[] GetTileAssetsBlock(Vector3Int position, Vector3Int blockSize)
        {
            Object[] objects = INTERNAL_CALL_GetTileAssetsBlock(this, ref position, ref blockSize);
            TileBase[] tiles = new TileBase[objects.Length];
            for (int i = 0; i < objects.Length; ++i)
                tiles[i] = objects[i] as TileBase;
            return tiles;
        }

        public bool HasTile(Vector3Int position)
        {
            return INTERNAL_CALL_HasTile(this, ref position);
        }

        public void RefreshTile(Vector3Int position)
        {
            INTERNAL_CALL_RefreshTile(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RefreshAllTiles();

        public void SwapTileAsset(TileBase changeTile, TileBase newTile)
        {
            INTERNAL_CALL_SwapTileAsset(this, changeTile, newTile);
        }

        public bool ContainsTileAsset(TileBase tileAsset)
        {
            return INTERNAL_CALL_ContainsTileAsset(this, tileAsset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetUsedTilesCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetUsedTilesNonAlloc(TileBase[] usedTiles);

        public Sprite GetSprite(Vector3Int position)
        {
            return INTERNAL_CALL_GetSprite(this, ref position);
        }

        public Matrix4x4 GetTransformMatrix(Vector3Int position)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetTransformMatrix(this, ref position, out value);
            return value;
        }

        public void SetTransformMatrix(Vector3Int position, Matrix4x4 transform)
        {
            INTERNAL_CALL_SetTransformMatrix(this, ref position, ref transform);
        }

        public Color GetTileColor(Vector3Int position)
        {
            Color value;
            INTERNAL_CALL_GetTileColor(this, ref position, out value);
            return value;
        }

        public void SetTileColor(Vector3Int position, Color color)
        {
            INTERNAL_CALL_SetTileColor(this, ref position, ref color);
        }

        public TileFlags GetTileFlags(Vector3Int position)
        {
            return INTERNAL_CALL_GetTileFlags(this, ref position);
        }

        public void SetTileFlags(Vector3Int position, TileFlags flags)
        {
            INTERNAL_CALL_SetTileFlags(this, ref position, flags);
        }

        public void AddTileFlags(Vector3Int position, TileFlags flags)
        {
            INTERNAL_CALL_AddTileFlags(this, ref position, flags);
        }

        public void RemoveTileFlags(Vector3Int position, TileFlags flags)
        {
            INTERNAL_CALL_RemoveTileFlags(this, ref position, flags);
        }

        public GameObject GetInstantiatedObject(Vector3Int position)
        {
            return INTERNAL_CALL_GetInstantiatedObject(this, ref position);
        }

        public void SetColliderType(Vector3Int position, Tile.ColliderType colliderType)
        {
            INTERNAL_CALL_SetColliderType(this, ref position, colliderType);
        }

        public Tile.ColliderType GetColliderType(Vector3Int position)
        {
            return INTERNAL_CALL_GetColliderType(this, ref position);
        }

        public void FloodFill(Vector3Int position, TileBase tile)
        {
            INTERNAL_CALL_FloodFill(this, ref position, tile);
        }

        public void BoxFill(Vector3Int position, TileBase tile, int startX, int startY, int endX, int endY)
        {
            INTERNAL_CALL_BoxFill(this, ref position, tile, startX, startY, endX, endY);
        }

        public void ClearAllTiles()
        {
            INTERNAL_CALL_ClearAllTiles(this);
        }

        public void ResizeBounds()
        {
            INTERNAL_CALL_ResizeBounds(this);
        }

        public void CompressBounds()
        {
            INTERNAL_CALL_CompressBounds(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_localBounds(Tilemap self, out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_color(Tilemap self, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_color(Tilemap self, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_origin(Tilemap self, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_origin(Tilemap self, ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_size(Tilemap self, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_size(Tilemap self, ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_tileAnchor(Tilemap self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_tileAnchor(Tilemap self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_orientationMatrix(Tilemap self, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_orientationMatrix(Tilemap self, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object INTERNAL_CALL_GetTileAsset(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTileAsset(Tilemap self, ref Vector3Int position, TileBase tile);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTileAssetsBlock(Tilemap self, ref Vector3Int position, ref Vector3Int blockSize, TileBase[] tileArray);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object[] INTERNAL_CALL_GetTileAssetsBlock(Tilemap self, ref Vector3Int position, ref Vector3Int blockSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_HasTile(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RefreshTile(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SwapTileAsset(Tilemap self, TileBase changeTile, TileBase newTile);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_ContainsTileAsset(Tilemap self, TileBase tileAsset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Sprite INTERNAL_CALL_GetSprite(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetTransformMatrix(Tilemap self, ref Vector3Int position, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTransformMatrix(Tilemap self, ref Vector3Int position, ref Matrix4x4 transform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetTileColor(Tilemap self, ref Vector3Int position, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTileColor(Tilemap self, ref Vector3Int position, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern TileFlags INTERNAL_CALL_GetTileFlags(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTileFlags(Tilemap self, ref Vector3Int position, TileFlags flags);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddTileFlags(Tilemap self, ref Vector3Int position, TileFlags flags);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_RemoveTileFlags(Tilemap self, ref Vector3Int position, TileFlags flags);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GameObject INTERNAL_CALL_GetInstantiatedObject(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetColliderType(Tilemap self, ref Vector3Int position, Tile.ColliderType colliderType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Tile.ColliderType INTERNAL_CALL_GetColliderType(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_FloodFill(Tilemap self, ref Vector3Int position, TileBase tile);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_BoxFill(Tilemap self, ref Vector3Int position, TileBase tile, int startX, int startY, int endX, int endY);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClearAllTiles(Tilemap self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ResizeBounds(Tilemap self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_CompressBounds(Tilemap self);
    }
}
