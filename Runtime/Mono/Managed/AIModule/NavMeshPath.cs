// A path as scripts hold it: the wrapper owns a native path record (the constructor makes it, the
// finalizer frees it) and caches the corners computed from it until the path is cleared.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.AI
{
    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class NavMeshPath
    {
        // Read by the engine: the native record, then the cached corners.
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649
        internal Vector3[] m_Corners;

        ~NavMeshPath()
        {
            DestroyNavMeshPath();
        }

        public Vector3[] corners
        {
            get
            {
                if (m_Corners == null)
                    m_Corners = CalculateCornersInternal();
                return m_Corners;
            }
        }

        public void ClearCorners()
        {
            ClearCornersInternal();
            m_Corners = null;
        }
    }
}
