// The offsets of a rectangle's four edges. The managed object owns one engine RectOffset through
// the address in its first field.
using System;

namespace QueltEngine
{
    public partial class RectOffset
    {
        internal IntPtr m_Ptr;

        public RectOffset() { Init(); }

        ~RectOffset() { Cleanup(); }

        public Rect Add(Rect rect)
        {
            Rect value;
            INTERNAL_CALL_Add(this, ref rect, out value);
            return value;
        }

        public Rect Remove(Rect rect)
        {
            Rect value;
            INTERNAL_CALL_Remove(this, ref rect, out value);
            return value;
        }
    }
}
