// Tile assets for the tilemap's script host: each writes what the engine asked it into
// BehaviourLog as "call x,y tilemap", where the tilemap is the GameObject ITilemap speaks for.
using QueltEngine;
using QueltEngine.Tilemaps;

namespace QueltTests
{
    public static class TileLog
    {
        public static void Add(string call, Vector3Int position, ITilemap tilemap)
        {
            string about = tilemap != null ? tilemap.GetComponent<Tilemap>().gameObject.name : "null";
            BehaviourLog.Add(call + " " + position.x + "," + position.y + " " + about);
        }
    }

    // Only GetTileData: the engine finds no StartUp and no GetTileAnimationData below TileBase.
    public class DataOnlyTile : TileBase
    {
        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            TileLog.Add("GetTileData", position, tilemap);
            tileData.color = new Color(0.5f, 0.25f, 1.0f, 1.0f);
            tileData.flags = TileFlags.LockColor;
            tileData.colliderType = Tile.ColliderType.Grid;
        }
    }

    // Its GetTileData comes from the parent class, which still stands below TileBase.
    public class InheritedDataTile : DataOnlyTile {}

    // Every call throws; GetTileData first writes into the tile data, which must not reach the cell.
    public class ThrowingTile : TileBase
    {
        public override void RefreshTile(Vector3Int position, ITilemap tilemap)
        {
            throw new System.InvalidOperationException("no refresh at " + position.x + "," + position.y);
        }

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.colliderType = Tile.ColliderType.Sprite;
            tileData.color = new Color(0.0f, 0.0f, 0.0f, 0.0f);
            throw new System.InvalidOperationException("no tile data at " + position.x + "," + position.y);
        }

        public override bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
        {
            throw new System.InvalidOperationException("no start at " + position.x + "," + position.y);
        }

        public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
        {
            tileAnimationData.animationSpeed = 9.0f;
            throw new System.InvalidOperationException("no animation at " + position.x + "," + position.y);
        }
    }

    // Methods of the tile calls' names that take other arguments: none of them is a tile call.
    public class MisdeclaredTile : TileBase
    {
        public void RefreshTile(string position, ITilemap tilemap) { BehaviourLog.Add("RefreshTile " + position.Length); }

        public void GetTileData(Vector3Int position, string tilemap, ref TileData tileData) { BehaviourLog.Add("GetTileData " + tilemap.Length); }

        public bool StartUp(Vector3Int position, ITilemap tilemap) { BehaviourLog.Add("StartUp"); return true; }

        public bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            BehaviourLog.Add("GetTileAnimationData");
            return true;
        }
    }

    // Animated over frames that are all null, at speed 2 from time 0.5; refuses below row 0.
    public class NullFramesTile : TileBase
    {
        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) {}

        public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
        {
            TileLog.Add("GetTileAnimationData", position, tilemap);
            tileAnimationData.animatedSprites = new Sprite[3];
            tileAnimationData.animationSpeed = 2.0f;
            tileAnimationData.animationStartTime = 0.5f;
            return position.y >= 0;
        }
    }

    // Notes which ITilemap object it was handed, by the order in which it first saw each (it keeps
    // them all, so no two are ever the same object).
    public class IdentityTile : TileBase
    {
        static System.Collections.Generic.List<ITilemap> s_Seen = new System.Collections.Generic.List<ITilemap>();

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            int index = s_Seen.FindIndex(seen => ReferenceEquals(seen, tilemap));
            if (index < 0)
            {
                index = s_Seen.Count;
                s_Seen.Add(tilemap);
            }
            BehaviourLog.Add(index.ToString());
        }
    }

    // Instantiates the prefab the test hands it, and notes what StartUp received.
    public class PrefabTile : TileBase
    {
        static GameObject s_Prefab;

        public static void UsePrefab(GameObject prefab) { s_Prefab = prefab; }

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.gameObject = s_Prefab;
        }

        public override bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
        {
            TileLog.Add("StartUp " + (go != null ? go.name : "null"), position, tilemap);
            return true;
        }
    }

    // Its RefreshTile also refreshes the cell to the right: the refresh reaches the engine
    // through ITilemap.
    public class SpreadingTile : DataOnlyTile
    {
        public override void RefreshTile(Vector3Int position, ITilemap tilemap)
        {
            TileLog.Add("RefreshTile", position, tilemap);
            tilemap.RefreshTile(position);
            tilemap.RefreshTile(new Vector3Int(position.x + 1, position.y, position.z));
        }
    }

    // The plain tile as it is, for arrays of its class.
    public class PlainTile : Tile {}

    public static class TilemapCalls
    {
        // "refreshed", or the exception's class when the tilemap is gone.
        public static string Refresh(Tilemap tilemap, int x)
        {
            try
            {
                tilemap.RefreshTile(new Vector3Int(x, 0, 0));
                return "refreshed";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name;
            }
        }

        static string Cell(Vector3Int cell)
        {
            return "(" + cell.x + "," + cell.y + "," + cell.z + ")";
        }

        // Ten references to one tile as a block of ten cells from (-5, 0, 0), then what the
        // tilemap reports of its bounds and the tiles it uses.
        public static string SetBlockOfTen(Tilemap tilemap, TileBase tile)
        {
            TileBase[] tiles = new TileBase[10];
            for (int i = 0; i < tiles.Length; ++i)
                tiles[i] = tile;
            tilemap.SetTileAssetsBlock(new Vector3Int(-5, 0, 0), new Vector3Int(10, 1, 1), tiles);
            return "origin=" + Cell(tilemap.origin) + " size=" + Cell(tilemap.size) + " used=" + tilemap.GetUsedTilesCount();
        }

        // Cells (0, 0, 0), (1, 0, 0) and on, as many as given, and as many tiles as given (the
        // first tile, then the second, repeated).
        public static string SetCells(Tilemap tilemap, TileBase first, TileBase second, int positionCount, int tileCount)
        {
            Vector3Int[] positions = new Vector3Int[positionCount];
            for (int i = 0; i < positionCount; ++i)
                positions[i] = new Vector3Int(i, 0, 0);
            TileBase[] tiles = new TileBase[tileCount];
            for (int i = 0; i < tileCount; ++i)
                tiles[i] = i % 2 == 0 ? first : second;
            try
            {
                tilemap.SetTileAssets(positions, tiles);
                return "set";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name;
            }
        }

        // The used tiles written into an array of the capacity given, by name, with the count the
        // call answered; and the block (0, 0, 0) to (2, 0, 0), null cells as "-".
        public static string Read(Tilemap tilemap, int capacity)
        {
            TileBase[] used = new TileBase[capacity];
            int written = tilemap.GetUsedTilesNonAlloc(used);
            string text = "used " + written + ":";
            for (int i = 0; i < written; ++i)
                text += " " + used[i].name;
            text += " block:";
            foreach (TileBase tile in tilemap.GetTileAssetsBlock(new Vector3Int(0, 0, 0), new Vector3Int(3, 1, 1)))
                text += " " + (tile != null ? tile.name : "-");
            text += " has " + tilemap.HasTile(new Vector3Int(0, 0, 0)) + "," + tilemap.HasTile(new Vector3Int(2, 0, 0));
            return text;
        }

        // The used tiles written into an array of the capacity given (none for a negative one), by
        // name, against the count of every used tile; the exception's class and parameter.
        public static string UsedOfCount(Tilemap tilemap, int capacity)
        {
            TileBase[] used = capacity >= 0 ? new TileBase[capacity] : null;
            try
            {
                int written = tilemap.GetUsedTilesNonAlloc(used);
                string text = "used " + written + " of " + tilemap.GetUsedTilesCount() + ":";
                for (int i = 0; i < written; ++i)
                    text += " " + used[i].name;
                return text;
            }
            catch (System.ArgumentException exception)
            {
                return exception.GetType().Name + " " + exception.ParamName;
            }
        }

        // The used tiles written into an array of two, of the plain tile class (which passes as a
        // TileBase array) or of TileBase itself: the count and each element's class, or the
        // exception's class.
        public static string UsedInto(Tilemap tilemap, bool plainTiles)
        {
            TileBase[] used = plainTiles ? new Tile[2] : new TileBase[2];
            try
            {
                int written = tilemap.GetUsedTilesNonAlloc(used);
                string text = "used " + written + ":";
                for (int i = 0; i < written; ++i)
                    text += " " + ((object)used[i]).GetType().Name;
                return text;
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name;
            }
        }

        // The cell-size reads of a tilemap (its grid's) and of the grid itself after a script
        // set it, and a swizzle through the static calls; the exception's class when one is gone.
        public static string GridValues(Tilemap tilemap, Grid grid)
        {
            try
            {
                grid.cellSize = new Vector3(0.5f, 0.5f, 1.0f);
                grid.cellGap = new Vector3(0.5f, 0.0f, 0.0f);
                Vector3 local = tilemap.CellToLocal(new Vector3Int(2, 3, 0));
                Vector3 swizzled = Grid.Swizzle(GridLayout.CellSwizzle.YZX, new Vector3(1.0f, 2.0f, 3.0f));
                Vector3 back = Grid.InverseSwizzle(GridLayout.CellSwizzle.YZX, swizzled);
                return "size " + tilemap.cellSize.x + " local " + local.x + "," + local.y + " swizzle " + swizzled.x + "," +
                    swizzled.y + "," + swizzled.z + " back " + back.x + "," + back.y + "," + back.z + " cell " +
                    Cell(tilemap.LocalToCell(new Vector3(2.0f, 1.5f, 0.0f)));
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name;
            }
        }

        static string Vector(Vector3 value)
        {
            return value.x + "," + value.y + "," + value.z;
        }

        // Every GridLayout call of a tilemap, which may have no grid: the grid, the cell values,
        // the conversions of cell (1, 2, 0) and of the point (1, 2, 0), a cell's bounds and the
        // tilemap's local bounds; the exception's class should one be raised.
        public static string LayoutValues(Tilemap tilemap)
        {
            try
            {
                Vector3Int cell = new Vector3Int(1, 2, 0);
                Vector3 point = new Vector3(1.0f, 2.0f, 0.0f);
                Bounds bounds = tilemap.GetBoundsLocal(cell);
                Bounds local = tilemap.localBounds;
                return "grid " + (tilemap.layoutGrid != null ? tilemap.layoutGrid.name : "none") + " size " +
                    Vector(tilemap.cellSize) + " gap " + Vector(tilemap.cellGap) + " layout " + (int)tilemap.cellLayout +
                    " swizzle " + (int)tilemap.cellSwizzle + " toLocal " + Vector(tilemap.CellToLocal(cell)) + " toCell " +
                    Cell(tilemap.LocalToCell(point)) + " toLocalInterpolated " + Vector(tilemap.CellToLocalInterpolated(point)) +
                    " toCellInterpolated " + Vector(tilemap.LocalToCellInterpolated(point)) + " toWorld " +
                    Vector(tilemap.CellToWorld(cell)) + " worldToCell " + Cell(tilemap.WorldToCell(point)) + " localToWorld " +
                    Vector(tilemap.LocalToWorld(point)) + " worldToLocal " + Vector(tilemap.WorldToLocal(point)) + " bounds " +
                    Vector(bounds.center) + "/" + Vector(bounds.extents) + " localBounds " + Vector(local.center) + "/" +
                    Vector(local.extents) + " center " + Vector(tilemap.GetLayoutCellCenter());
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name;
            }
        }
    }

    public static class TilemapRendererCalls
    {
        // Every internal call the grid and tilemap classes declare, as "Namespace.Class::Method",
        // sorted, one a line.
        public static string DeclaredInternalCalls()
        {
            var names = new System.Collections.Generic.List<string>();
            const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.DeclaredOnly;
            foreach (System.Type type in new System.Type[] {typeof(GridLayout), typeof(Grid), typeof(Tilemap), typeof(TilemapRenderer),
                typeof(TilemapCollider2D)})
            {
                foreach (System.Reflection.MethodInfo method in type.GetMethods(all))
                {
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                        names.Add(type.FullName + "::" + method.Name);
                }
            }
            names.Sort(System.StringComparer.Ordinal);
            return string.Join("\n", names.ToArray());
        }

        // Sets every setting of the renderer and reads them back; the exception's class when the
        // renderer is gone.
        public static string SetAndRead(TilemapRenderer renderer, int chunkX, int chunkY, int chunkZ, int maxChunkCount,
            int maxFrameAge, int sortOrder, int maskInteraction)
        {
            try
            {
                renderer.chunkSize = new Vector3Int(chunkX, chunkY, chunkZ);
                renderer.maxChunkCount = maxChunkCount;
                renderer.maxFrameAge = maxFrameAge;
                renderer.sortOrder = (TilemapRenderer.SortOrder)sortOrder;
                renderer.maskInteraction = (SpriteMaskInteraction)maskInteraction;
                Vector3Int chunk = renderer.chunkSize;
                return "chunk " + chunk.x + "," + chunk.y + "," + chunk.z + " count " + renderer.maxChunkCount + " age " +
                    renderer.maxFrameAge + " order " + renderer.sortOrder + " mask " + renderer.maskInteraction;
            }
            catch (System.Exception exception)
            {
                return exception.GetType().Name;
            }
        }
    }
}
