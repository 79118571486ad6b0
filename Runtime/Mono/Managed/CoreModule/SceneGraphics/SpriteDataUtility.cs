// What scripts read of a sprite's texture mapping: its inner and outer UV rectangles, its padding
// and the smallest size its border allows; the internal calls come with the sprite bindings' table.
namespace QueltEngine.Sprites
{
    public static partial class DataUtility
    {
        public static Vector4 GetInnerUV(Sprite sprite)
        {
            Vector4 value;
            INTERNAL_CALL_GetInnerUV(sprite, out value);
            return value;
        }

        public static Vector4 GetOuterUV(Sprite sprite)
        {
            Vector4 value;
            INTERNAL_CALL_GetOuterUV(sprite, out value);
            return value;
        }

        public static Vector4 GetPadding(Sprite sprite)
        {
            Vector4 value;
            INTERNAL_CALL_GetPadding(sprite, out value);
            return value;
        }

        public static Vector2 GetMinSize(Sprite sprite)
        {
            Vector2 value;
            Internal_GetMinSize(sprite, out value);
            return value;
        }
    }
}
