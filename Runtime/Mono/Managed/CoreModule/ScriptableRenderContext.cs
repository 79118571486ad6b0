// The render pipeline's context a frame records into; explicit render passes add their begin and
// end commands through it. The pipeline hands scripts a context with its native command list.
using System;

namespace QueltEngine.Experimental.Rendering
{
    public partial struct ScriptableRenderContext
    {
        internal IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr)
        {
            m_Ptr = ptr;
        }
    }
}
