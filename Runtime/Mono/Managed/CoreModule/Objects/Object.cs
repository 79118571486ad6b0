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

        // A wrapper lives while its native object does: one never linked or whose native object
        // was destroyed compares equal to null and converts to false.
        static bool IsNativeObjectAlive(Object o) { return o.m_CachedPtr != IntPtr.Zero; }

        static bool CompareBaseObjects(Object lhs, Object rhs)
        {
            bool lhsNull = (object)lhs == null || !IsNativeObjectAlive(lhs);
            bool rhsNull = (object)rhs == null || !IsNativeObjectAlive(rhs);
            if (lhsNull || rhsNull)
                return lhsNull && rhsNull;
            return lhs.m_CachedPtr == rhs.m_CachedPtr;
        }

        public static bool operator ==(Object x, Object y) { return CompareBaseObjects(x, y); }
        public static bool operator !=(Object x, Object y) { return !CompareBaseObjects(x, y); }
        public static implicit operator bool(Object exists) { return !CompareBaseObjects(exists, null); }

        /// As ==: a gone object equals null and every other gone object.
        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            if ((object)otherObject == null && other != null)
                return false;
            return CompareBaseObjects(this, otherObject);
        }

        /// Equal objects hash alike: a gone one hashes as null does, so an object's hash changes
        /// when it is destroyed (a set keyed by it no longer finds it).
        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }
    }

    public class FailedToLoadScriptObject : Object {}
    public partial class Texture : Object {}
    public partial class Texture2D : Texture {}
    public partial class RenderTexture : Texture {}
    public partial class CustomRenderTexture : RenderTexture {}
}
