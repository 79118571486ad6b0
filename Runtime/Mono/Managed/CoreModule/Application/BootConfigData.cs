// The boot-configuration store the player read at start: the engine makes this object around its
// native store, whose address the calls pass first.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class BootConfigData
    {
        IntPtr m_Ptr;

        BootConfigData(IntPtr nativeHandle) { m_Ptr = nativeHandle; }

        public void Append(string key, string value) { Append(m_Ptr, key, value); }
        public void Set(string key, string value) { Set(m_Ptr, key, value); }
    }
}
