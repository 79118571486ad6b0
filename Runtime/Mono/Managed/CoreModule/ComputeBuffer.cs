// The managed compute buffer: it owns an engine compute buffer through the address in its first
// field. Its creation and data calls come with its own family; until then no script can make
// one, and the calls that take one treat it as none.
using System;

namespace QueltEngine
{
    public sealed partial class ComputeBuffer
    {
        internal IntPtr m_Ptr;

        ComputeBuffer() {}
    }
}
