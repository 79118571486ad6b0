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

    /// A skin: the styles the GUI's controls draw with, a built-in resource or a script's asset.
    public sealed class GUISkin : ScriptableObject
    {
    }
}
