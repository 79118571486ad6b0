// The GUI's utilities and the methods the engine calls around every OnGUI. The engine fixes only
// the internal calls and which managed methods it calls with what; the bodies here are this
// project's own: BeginGUI remembers the skin mode and the behaviour, EndGUI has no automatic
// layout to finish, an OnGUI's exception is left for the engine to log, and mouse capture keeps
// nothing beyond the native hot control.
using System;

namespace QueltEngine
{
    public partial class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }

        public static int keyboardControl
        {
            get { return Internal_GetKeyboardControl(); }
            set { Internal_SetKeyboardControl(value); }
        }

        public static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }

        public static int GetControlID(int hint, FocusType focusType, Rect rect)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focusType, ref rect);
        }

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
        }

        internal static void EndGUI(int layoutType) { }

        internal static bool EndGUIFromException(Exception exception) { return false; }

        internal static bool EndContainerGUIFromException(Exception exception) { return false; }

        internal static void TakeCapture() { }

        internal static void RemoveCapture() { }

        internal static bool ProcessEvent(int instanceID, IntPtr nativeEventPtr) { return false; }
    }

    /// Whether a control can take keyboard focus.
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    /// The caret's settings of a skin.
    public sealed partial class GUISettings
    {
        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
    }

    /// Window rectangles for scripts that lay windows out themselves.
    public partial class GUILayoutUtility
    {
        internal static Rect GetWindowRect(int windowID) { Rect value; INTERNAL_CALL_Internal_GetWindowRect(windowID, out value); return value; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds() { Rect value; INTERNAL_CALL_GetWindowsBounds(out value); return value; }
    }

    /// A skin: the styles the GUI's controls draw with, and its font. Made by script it holds plain
    /// styles (no backgrounds, the default font); stored as an asset (the built-in game skin is one)
    /// each style is a GUIStyle field the engine stores through the style's own field list. A style
    /// the asset lacks is made plain on first use.
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] internal Font m_Font;
        [SerializeField] internal GUIStyle m_box;
        [SerializeField] internal GUIStyle m_button;
        [SerializeField] internal GUIStyle m_toggle;
        [SerializeField] internal GUIStyle m_label;
        [SerializeField] internal GUIStyle m_textField;
        [SerializeField] internal GUIStyle m_window;
        GUISkinStyles m_Styles;

        public Font font { get { return m_Font; } set { m_Font = value; } }
        public GUIStyle box { get { return styles.box; } set { m_box = value; } }
        public GUIStyle button { get { return styles.button; } set { m_button = value; } }
        public GUIStyle toggle { get { return styles.toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return styles.label; } set { m_label = value; } }
        public GUIStyle textField { get { return styles.textField; } set { m_textField = value; } }
        public GUIStyle window { get { return styles.window; } set { m_window = value; } }

        internal GUISkinStyles styles
        {
            get
            {
                if (m_Styles == null)
                    m_Styles = new GUISkinStyles(this);
                return m_Styles;
            }
        }
    }

    /// The styles of a skin (read from and made into the skin's own fields), and of the GUI while
    /// no skin is set: plain styles made on first use.
    internal sealed class GUISkinStyles
    {
        readonly GUISkin m_Skin;
        GUIStyle m_Box, m_Button, m_Toggle, m_Label, m_TextField, m_Window;

        internal GUISkinStyles() {}
        internal GUISkinStyles(GUISkin skin) { m_Skin = skin; }

        static GUIStyle Make(ref GUIStyle style, string name)
        {
            if (style == null)
            {
                style = new GUIStyle();
                style.name = name;
            }
            return style;
        }

        internal GUIStyle box { get { return m_Skin != null ? Make(ref m_Skin.m_box, "box") : Make(ref m_Box, "box"); } set { if (m_Skin != null) m_Skin.m_box = value; else m_Box = value; } }
        internal GUIStyle button { get { return m_Skin != null ? Make(ref m_Skin.m_button, "button") : Make(ref m_Button, "button"); } set { if (m_Skin != null) m_Skin.m_button = value; else m_Button = value; } }
        internal GUIStyle toggle { get { return m_Skin != null ? Make(ref m_Skin.m_toggle, "toggle") : Make(ref m_Toggle, "toggle"); } set { if (m_Skin != null) m_Skin.m_toggle = value; else m_Toggle = value; } }
        internal GUIStyle label { get { return m_Skin != null ? Make(ref m_Skin.m_label, "label") : Make(ref m_Label, "label"); } set { if (m_Skin != null) m_Skin.m_label = value; else m_Label = value; } }
        internal GUIStyle textField { get { return m_Skin != null ? Make(ref m_Skin.m_textField, "textfield") : Make(ref m_TextField, "textfield"); } set { if (m_Skin != null) m_Skin.m_textField = value; else m_TextField = value; } }
        internal GUIStyle window { get { return m_Skin != null ? Make(ref m_Skin.m_window, "window") : Make(ref m_Window, "window"); } set { if (m_Skin != null) m_Skin.m_window = value; else m_Window = value; } }
    }
}
