// The GUI's window callbacks. The engine runs a window's function through CallWindowDelegate with
// the window's ID, its skin and style; the skin becomes current for the call. Which skin is current
// and how a callback is invoked is this project's own choice.
namespace QueltEngine
{
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        static GUISkin s_Skin;

        public static GUISkin skin
        {
            get { return s_Skin; }
            set { s_Skin = value; }
        }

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

    /// How a kind of control looks; the engine owns the native record m_Ptr points at.
    public sealed partial class GUIStyle
    {
        // Set by the engine when it makes the record; zero until then.
        internal System.IntPtr m_Ptr = System.IntPtr.Zero;
    }

    /// Draws rectangles, textures and text with explicit parameters.
    internal sealed partial class StylePainter
    {
        // Set by the engine when it makes the record; zero until then.
        internal System.IntPtr m_Ptr = System.IntPtr.Zero;
    }
}
