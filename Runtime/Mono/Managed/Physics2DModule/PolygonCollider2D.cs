// The polygon collider as scripts see it: its paths, and the regular polygons it can be made of.
namespace QueltEngine
{
    public partial class PolygonCollider2D : Collider2D
    {
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, new Vector2(1.0f, 1.0f), new Vector2(0.0f, 0.0f)); }
        public void CreatePrimitive(int sides, Vector2 scale) { CreatePrimitive(sides, scale, new Vector2(0.0f, 0.0f)); }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }
    }
}
