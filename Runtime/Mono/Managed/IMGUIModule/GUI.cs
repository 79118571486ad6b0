// The GUI's controls as scripts call them from OnGUI. The engine fixes the internal calls; the
// managed layer here is this project's own: the built-in game skin, else plain styles, while no
// script set a skin; the control hints, the text field's editor (caret, insert, backspace, delete,
// left/right, home/end, selection with shift, keyboard focus by click), windows through
// CallWindowDelegate, and groups as clips. Automatic layout (GUILayout) is not part of it.
using System;

namespace QueltEngine
{
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        static GUISkin s_Skin;
        static readonly int s_BoxHash = "Box".GetHashCode();
        static readonly int s_ToggleHash = "Toggle".GetHashCode();
        static readonly int s_TextFieldHash = "TextField".GetHashCode();

        // The text field being edited: its control, caret and selection start.
        static int s_EditingControl;
        static int s_Cursor;
        static int s_SelectIndex;

        static GUISkinStyles s_FallbackStyles;

        static GUISkin s_DefaultSkin;
        static bool s_DefaultSkinAsked;

        /// The skin the controls draw with: the one a script set, else the built-in game skin, else
        /// null (the controls then use plain styles of their own).
        public static GUISkin skin
        {
            get { return s_Skin != null ? s_Skin : defaultSkin; }
            set { s_Skin = value; }
        }

        // The game skin is asked for once, and again only after the one found was unloaded: a
        // player without it is told so once, not at every control.
        static GUISkin defaultSkin
        {
            get
            {
                bool lost = !ReferenceEquals(s_DefaultSkin, null) && s_DefaultSkin == null;
                if (!s_DefaultSkinAsked || lost)
                {
                    s_DefaultSkinAsked = true;
                    s_DefaultSkin = GUIUtility.Internal_GetDefaultSkin(GUIUtility.s_SkinMode);
                }
                return s_DefaultSkin;
            }
        }

        static GUISkinStyles styles
        {
            get
            {
                GUISkin current = skin;
                if (current != null)
                    return current.styles;
                if (s_FallbackStyles == null)
                    s_FallbackStyles = new GUISkinStyles();
                return s_FallbackStyles;
            }
        }

        public static Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public static Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public static Color contentColor
        {
            get { Color value; INTERNAL_get_contentColor(out value); return value; }
            set { INTERNAL_set_contentColor(ref value); }
        }

        public static string tooltip
        {
            get { string value = Internal_GetTooltip(); return value ?? ""; }
            set { Internal_SetTooltip(value); }
        }

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text), styles.label); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, style.m_Ptr); }

        public static void Box(Rect position, string text) { Box(position, new GUIContent(text), styles.box); }

        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BoxHash, FocusType.Passive);
            if (Event.current != null && Event.current.type == EventType.Repaint)
                style.Draw(position, content, id, false);
        }

        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text), styles.button); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, style.m_Ptr); }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, new GUIContent(text), styles.toggle); }

        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ToggleHash, FocusType.Passive, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style.m_Ptr);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, new GUIContent(text), styles.window);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            Rect value;
            INTERNAL_CALL_Internal_DoWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, title, style, skin, true, out value);
            return value;
        }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0f, 0f, 10000f, 10000f)); }

        public static void BeginGroup(Rect position) { GUIClip.Push(position, Vector2.zero, Vector2.zero, false); }
        public static void EndGroup() { GUIClip.Pop(); }

        public static string TextField(Rect position, string text) { return TextField(position, text, styles.textField); }

        public static string TextField(Rect position, string text, GUIStyle style)
        {
            if (text == null)
                text = "";
            int id = GUIUtility.GetControlID(s_TextFieldHash, FocusType.Keyboard, position);
            Event evt = Event.current;
            if (evt == null)
                return text;
            GUIContent content = new GUIContent(text);
            bool focused = GUIUtility.keyboardControl == id;
            if (focused && s_EditingControl != id)
            {
                s_EditingControl = id;
                s_Cursor = s_SelectIndex = text.Length;
            }
            switch (evt.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(evt.mousePosition))
                    {
                        GUIUtility.keyboardControl = id;
                        s_EditingControl = id;
                        s_Cursor = s_SelectIndex = style.GetCursorStringIndex(position, content, evt.mousePosition);
                        evt.Use();
                    }
                    break;
                case EventType.KeyDown:
                    if (!focused)
                        break;
                    text = EditText(text, evt);
                    break;
                case EventType.Repaint:
                    if (focused)
                        style.DrawWithTextSelection(position, content, id, s_SelectIndex, s_Cursor);
                    else
                        style.Draw(position, content, id, false);
                    break;
            }
            return text;
        }

        // The editor's keys; the event is used when it changed the text, the caret or the selection.
        static string EditText(string text, Event evt)
        {
            int low = Math.Min(s_Cursor, s_SelectIndex);
            int high = Math.Max(s_Cursor, s_SelectIndex);
            bool handled = true;
            switch (evt.keyCode)
            {
                case KeyCode.Backspace:
                    if (high > low) { text = text.Remove(low, high - low); s_Cursor = low; }
                    else if (s_Cursor > 0) { text = text.Remove(s_Cursor - 1, 1); s_Cursor--; }
                    s_SelectIndex = s_Cursor;
                    changed = true;
                    break;
                case KeyCode.Delete:
                    if (high > low) { text = text.Remove(low, high - low); s_Cursor = low; }
                    else if (s_Cursor < text.Length) text = text.Remove(s_Cursor, 1);
                    s_SelectIndex = s_Cursor;
                    changed = true;
                    break;
                case KeyCode.LeftArrow:
                    s_Cursor = Math.Max(0, s_Cursor - 1);
                    if (!evt.shift) s_SelectIndex = s_Cursor;
                    break;
                case KeyCode.RightArrow:
                    s_Cursor = Math.Min(text.Length, s_Cursor + 1);
                    if (!evt.shift) s_SelectIndex = s_Cursor;
                    break;
                case KeyCode.Home:
                    s_Cursor = 0;
                    if (!evt.shift) s_SelectIndex = s_Cursor;
                    break;
                case KeyCode.End:
                    s_Cursor = text.Length;
                    if (!evt.shift) s_SelectIndex = s_Cursor;
                    break;
                default:
                    char c = evt.character;
                    if (c >= ' ' && c != 127)
                    {
                        if (high > low) { text = text.Remove(low, high - low); s_Cursor = low; }
                        text = text.Insert(s_Cursor, c.ToString());
                        s_Cursor++;
                        s_SelectIndex = s_Cursor;
                        changed = true;
                    }
                    else
                        handled = false;
                    break;
            }
            if (handled)
                evt.Use();
            return text;
        }

        /// The caret of the text field being edited (for scripts and tests).
        public static int textFieldCursor { get { return s_Cursor; } }

        static void CallWindowDelegate(WindowFunction func, int id, int instanceID, GUISkin skin, bool forceRect, float width, float height, GUIStyle style)
        {
            GUISkin previous = s_Skin;
            if (skin != null)
                s_Skin = skin;
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                s_Skin = previous;
            }
        }
    }
}
