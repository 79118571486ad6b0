// A plain managed object standing in for a script's culling group: what reaches its
// "SendEvents" is written into BehaviourLog as "[index:previous:state ...]", one entry per call.
// And a script's own CullingGroup: each event its onStateChanged hears is written as
// "INDEXvBAND" (visible) or "INDEXhBAND" (not visible).
using System;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public class CullingGroupEventProbe
    {
        public unsafe void SendEvents(IntPtr events, int count)
        {
            byte* records = (byte*)events.ToPointer();
            StringBuilder entry = new StringBuilder("[");
            for (int i = 0; i < count; ++i)
            {
                byte* record = records + 8 * i;
                if (i != 0)
                    entry.Append(' ');
                entry.Append(*(int*)record).Append(':').Append(record[4]).Append(':').Append(record[5]);
            }
            BehaviourLog.Add(entry.Append(']').ToString());
        }
    }

    public static class CullingGroupStateScript
    {
        static CullingGroup s_Group;
        static BoundingSphere[] s_Spheres;
        static bool s_DisposeInCallback;

        // A group of three spheres of radius 1 at x = x0, x1, x2, with one bounding distance of 5
        // from the origin; `disposeInCallback` makes the first event heard dispose the group.
        public static CullingGroup Make(float x0, float x1, float x2, bool disposeInCallback)
        {
            float[] xs = { x0, x1, x2 };
            s_Spheres = new BoundingSphere[xs.Length];
            for (int i = 0; i < xs.Length; ++i)
                s_Spheres[i] = new BoundingSphere(new Vector3(xs[i], 0f, 0f), 1f);
            s_DisposeInCallback = disposeInCallback;
            s_Group = new CullingGroup();
            s_Group.onStateChanged = OnStateChanged;
            s_Group.SetBoundingSpheres(s_Spheres);
            s_Group.SetBoundingSphereCount(xs.Length);
            s_Group.SetBoundingDistances(new float[] { 5f });
            s_Group.SetDistanceReferencePoint(Vector3.zero);
            return s_Group;
        }

        public static void MoveSphere(int index, float x)
        {
            s_Spheres[index].position = new Vector3(x, 0f, 0f);
        }

        public static void Dispose()
        {
            s_Group.Dispose();
        }

        static void OnStateChanged(CullingGroupEvent sphere)
        {
            BehaviourLog.Add(sphere.index.ToString() + (sphere.isVisible ? "v" : "h") + sphere.currentDistance);
            if (s_DisposeInCallback)
                s_Group.Dispose();
        }
    }
}
