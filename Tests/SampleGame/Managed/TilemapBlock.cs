// The tilemap level's look at its tilemap, on the Player: ten references to one test tile set as a
// block of ten cells from (-5, 0, 0), then the tilemap's bounds and used tiles, and how often the
// engine asked the tile about each cell. Logged at the first frame and again at the second, after
// the same block was set once more.
using QueltEngine;
using QueltEngine.Tilemaps;

// Refreshes its own cell, and gives every cell collider type 2 and a 16-pixel sprite at 16 pixels
// a unit: red for even x, blue for odd.
public class TestTile : TileBase
{
    public static Sprite red;
    public static Sprite blue;
    public static int refreshes;
    public static int dataCalls;
    public static System.Collections.Generic.Dictionary<int, int> dataCallsByCell = new System.Collections.Generic.Dictionary<int, int>();

    public override void RefreshTile(Vector3Int position, ITilemap tilemap)
    {
        ++refreshes;
        tilemap.RefreshTile(position);
    }

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        ++dataCalls;
        int seen;
        dataCallsByCell.TryGetValue(position.x, out seen);
        dataCallsByCell[position.x] = seen + 1;
        tileData.colliderType = Tile.ColliderType.Grid;
        tileData.sprite = (position.x & 1) == 0 ? red : blue;
    }

    public static Sprite MakeSprite(Color color)
    {
        Texture2D texture = new Texture2D(16, 16);
        Color[] pixels = new Color[16 * 16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = color;
        texture.SetPixels(pixels);
        texture.Apply();
        return Sprite.Create(texture, new Rect(0.0f, 0.0f, 16.0f, 16.0f), new Vector2(0.5f, 0.5f), 16.0f);
    }
}

public class TilemapBlock : MonoBehaviour
{
    Tilemap m_Tilemap;
    TestTile m_Tile;
    int m_Frame;

    void Start()
    {
        GameObject tilemapObject = GameObject.Find("Tilemap");
        m_Tilemap = tilemapObject != null ? tilemapObject.GetComponent<Tilemap>() : null;
        Debug.Log("TilemapBlock tilemap " + (m_Tilemap != null ? m_Tilemap.gameObject.name + " under " + m_Tilemap.layoutGrid.gameObject.name : "missing"));
        if (m_Tilemap == null)
            return;
        TestTile.red = TestTile.MakeSprite(new Color(1.0f, 0.0f, 0.0f, 1.0f));
        TestTile.blue = TestTile.MakeSprite(new Color(0.0f, 0.0f, 1.0f, 1.0f));
        m_Tile = ScriptableObject.CreateInstance<TestTile>();
        SetBlock();
    }

    void Update()
    {
        if (m_Tilemap == null || ++m_Frame != 2)
            return;
        SetBlock();
    }

    void SetBlock()
    {
        TestTile.refreshes = 0;
        TestTile.dataCalls = 0;
        TestTile.dataCallsByCell.Clear();
        TileBase[] tiles = new TileBase[10];
        for (int i = 0; i < tiles.Length; ++i)
            tiles[i] = m_Tile;
        m_Tilemap.SetTileAssetsBlock(new Vector3Int(-5, 0, 0), new Vector3Int(10, 1, 1), tiles);
        Vector3Int origin = m_Tilemap.origin;
        Vector3Int size = m_Tilemap.size;
        Debug.Log("TilemapBlock origin=(" + origin.x + "," + origin.y + "," + origin.z + ") size=(" + size.x + "," + size.y + "," + size.z
            + ") used=" + m_Tilemap.GetUsedTilesCount());
        string perCell = "";
        for (int x = -5; x < 5; ++x)
        {
            int seen;
            TestTile.dataCallsByCell.TryGetValue(x, out seen);
            perCell += (perCell.Length == 0 ? "" : ",") + seen;
        }
        Sprite first = m_Tilemap.GetSprite(new Vector3Int(-5, 0, 0));
        Sprite second = m_Tilemap.GetSprite(new Vector3Int(-4, 0, 0));
        Debug.Log("TilemapBlock refreshes " + TestTile.refreshes + " data " + TestTile.dataCalls + " per cell " + perCell + " collider "
            + (int)m_Tilemap.GetColliderType(new Vector3Int(0, 0, 0)) + " sprites " + (first == TestTile.blue ? "blue" : first == TestTile.red ? "red" : "none")
            + "," + (second == TestTile.red ? "red" : second == TestTile.blue ? "blue" : "none") + " " + first.rect.width + " " + first.bounds.size.x);
    }
}
