// Handlers on the engine's tracking events, for the XR tests that raise them from native code:
// each event the handlers hear is written down as "kind node id tracked", one per line.
using QueltEngine.XR;

namespace QueltTests
{
    public static class TrackingEventLog
    {
        static string s_Log = "";
        static bool s_Subscribed;

        static void Add(string kind, XRNodeState state)
        {
            s_Log += kind + " " + state.nodeType + " " + state.uniqueID + " " + (state.tracked ? "tracked" : "untracked") + "\n";
        }

        static void OnAdded(XRNodeState state) { Add("added", state); }
        static void OnRemoved(XRNodeState state) { Add("removed", state); }
        static void OnAcquired(XRNodeState state) { Add("acquired", state); }
        static void OnLost(XRNodeState state) { Add("lost", state); }

        // Subscribes once per domain and empties the log.
        public static void Listen()
        {
            if (!s_Subscribed)
            {
                InputTracking.nodeAdded += OnAdded;
                InputTracking.nodeRemoved += OnRemoved;
                InputTracking.trackingAcquired += OnAcquired;
                InputTracking.trackingLost += OnLost;
                s_Subscribed = true;
            }
            s_Log = "";
        }

        // The events heard since the last call, emptied.
        public static string Take()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }
    }
}
