// The mouse cursor: its image, visibility and lock, kept by the screen manager.
namespace QueltEngine
{
    public enum CursorMode
    {
        Auto = 0,
        ForceSoftware = 1,
    }

    public enum CursorLockMode
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    }

    public static partial class Cursor
    {
        /// A null texture returns to the default cursor.
        public static void SetCursor(Texture texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }
    }
}
