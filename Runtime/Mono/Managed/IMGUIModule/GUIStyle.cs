// How a kind of control looks and measures. The managed style owns one native record (m_Ptr);
// its states and offsets point into that record. Drawing and measuring run natively.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawArguments
    {
        public IntPtr target;
        public Rect position;
        public int isHover;
        public int isActive;
        public int on;
        public int hasKeyboardFocus;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawWithTextSelectionArguments
    {
        public IntPtr target;
        public Rect position;
        public int firstPos;
        public int lastPos;
        public Color cursorColor;
        public Color selectionColor;
        public int isHover;
        public int isActive;
        public int on;
        public int hasKeyboardFocus;
        public int drawSelectionAsComposition;
    }

    // Sequential, so that the native record stays the first field whatever fields follow.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        // The native record; the engine reads it as the object's first field.
        internal IntPtr m_Ptr;

        public GUIStyle() { Init(); }
        public GUIStyle(GUIStyle other) { InitCopy(other); }
        ~GUIStyle() { Cleanup(); }

        public GUIStyleState normal { get { return new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, 0)); } }
        public GUIStyleState hover { get { return new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, 1)); } }
        public GUIStyleState active { get { return new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, 2)); } }
        public GUIStyleState focused { get { return new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, 3)); } }

        public Font font { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        public float lineHeight { get { return Internal_GetLineHeight(m_Ptr); } }

        public Vector2 contentOffset
        {
            get { Vector2 value; INTERNAL_get_contentOffset(out value); return value; }
            set { INTERNAL_set_contentOffset(ref value); }
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }

        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = new Color(0f, 0f, 0f, 1f);
            arguments.selectionColor = new Color(0.5f, 0.5f, 1f, 0.5f);
            arguments.hasKeyboardFocus = GUIUtility.keyboardControl == controlID ? 1 : 0;
            arguments.isActive = GUIUtility.hotControl == controlID ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }

        public Vector2 CalcSize(GUIContent content) { Vector2 value; Internal_CalcSize(m_Ptr, content, out value); return value; }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 value;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out value);
            return value;
        }

        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }
    }

    // Sequential: left to itself the runtime lays the style reference out first, and the engine
    // would take the style object for the state's record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyleState
    {
        // The native state; the engine reads it as the object's first field.
        internal IntPtr m_Ptr;
        // A state taken from a style points into the style's record and keeps the style alive.
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        public Texture2D background { get { return GetBackgroundInternal(); } set { SetBackgroundInternal(value); } }

        public Color textColor
        {
            get { Color value; INTERNAL_get_textColor(out value); return value; }
            set { INTERNAL_set_textColor(ref value); }
        }
    }
}
