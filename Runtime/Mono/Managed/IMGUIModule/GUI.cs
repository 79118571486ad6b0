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

}
