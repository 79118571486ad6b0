// A set of bounding spheres a script has culled with a camera. The wrapper owns the native group
// through the address in its first field; Dispose frees it on the main thread. A group dropped
// without Dispose is handed to the main thread by its finaliser (with an error: it should have been
// disposed). The engine reports each culling's state changes through SendEvents.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // Sequential: the engine writes the group's address into the first field, which the runtime's
    // own layout would give to the callback's reference.
    [StructLayout(LayoutKind.Sequential)]
    public partial class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        // Enabled from the start: a group that culls nothing until a flag is set would look broken
        // to a script that never sets it.
        public CullingGroup()
        {
            Init();
            enabled = true;
        }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, 0, 2, result, firstIndex);
        }

        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, 1, result, firstIndex);
        }

        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, 0, result, firstIndex);
        }

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }

        // The records stay the engine's until this returns. A callback may dispose the group or drop
        // the callback: a disposed group hears nothing more, not even the rest of this report.
        unsafe void SendEvents(IntPtr eventsPtr, int count)
        {
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPtr.ToPointer();
            for (int i = 0; i < count && m_Ptr != IntPtr.Zero; ++i)
            {
                StateChanged onStateChanged = m_OnStateChanged;
                if (onStateChanged == null)
                    return;
                onStateChanged(events[i]);
            }
        }
    }
}
