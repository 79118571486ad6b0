// The managed side of every engine object: the wrapper's first field is the native object's
// address, written by the engine when it links the wrapper (null once the object is destroyed).
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        internal IntPtr m_CachedPtr;

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            return otherObject != null && otherObject.m_CachedPtr == m_CachedPtr;
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }
    }

    public class FailedToLoadScriptObject : Object {}
    public class Texture : Object {}
    public class RenderTexture : Texture {}
    public class CustomRenderTexture : RenderTexture {}
}
