// A scene as scripts hold it: the engine's 32-bit scene handle (0 for none).
using System.Runtime.InteropServices;

namespace QueltEngine.SceneManagement
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene
    {
        int m_Handle;

        public int handle { get { return m_Handle; } }
        public bool IsValid() { return m_Handle != 0; }
    }
}
