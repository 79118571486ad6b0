// The engine's value types as scripts hold them. The engine reads and writes their fields in place
// when it serializes a script (its builtin value tables rely on these exact layouts: sequential,
// no padding), so a field added or moved here must be added or moved there too.
using System.Runtime.InteropServices;

namespace QueltEngine
{

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2Int
    {
        public int x;
        public int y;
        public Vector2Int(int x, int y) { this.x = x; this.y = y; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3Int
    {
        public int x;
        public int y;
        public int z;
        public Vector3Int(int x, int y, int z) { this.x = x; this.y = y; this.z = z; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;
        public Vector4(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;
        public Color32(byte r, byte g, byte b, byte a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct RectInt
    {
        public int m_XMin;
        public int m_YMin;
        public int m_Width;
        public int m_Height;
        public RectInt(int x, int y, int width, int height) { m_XMin = x; m_YMin = y; m_Width = width; m_Height = height; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct BoundsInt
    {
        public Vector3Int m_Position;
        public Vector3Int m_Size;
        public BoundsInt(Vector3Int position, Vector3Int size) { m_Position = position; m_Size = size; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask
    {
        public int m_Mask;
        public int value { get { return m_Mask; } set { m_Mask = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct PropertyName
    {
        public int id;
        public PropertyName(int id) { this.id = id; }
    }
}
