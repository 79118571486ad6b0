// The clip stack of the running display's GUI, as GUI groups, scroll views and windows push it.
// The extern declarations come from the GUI's binding tables (Runtime/IMGUI/Scripting).
namespace QueltEngine
{
    public static partial class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Internal_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        internal static void Pop() { Internal_Pop(); }

        public static Rect topmostRect { get { Rect value; INTERNAL_get_topmostRect(out value); return value; } }
        public static Rect visibleRect { get { Rect value; INTERNAL_get_visibleRect(out value); return value; } }

        public static Vector2 Clip(Vector2 absolutePos) { Vector2 value; INTERNAL_CALL_Clip_Vector2(ref absolutePos, out value); return value; }
        public static Rect Clip(Rect absoluteRect) { Rect value; INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect, out value); return value; }
        public static Vector2 Unclip(Vector2 pos) { Vector2 value; INTERNAL_CALL_Unclip_Vector2(ref pos, out value); return value; }
        public static Rect Unclip(Rect rect) { Rect value; INTERNAL_CALL_Unclip_Rect(ref rect, out value); return value; }

        internal static Matrix4x4 GetMatrix() { Matrix4x4 value; INTERNAL_CALL_GetMatrix(out value); return value; }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
    }
}
