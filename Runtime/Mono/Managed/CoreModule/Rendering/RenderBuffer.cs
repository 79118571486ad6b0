// A colour or depth buffer of a render texture (or of the screen, with instance ID 0), as the
// engine hands it to scripts: the texture's instance ID and the device's buffer pointer.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }
}
