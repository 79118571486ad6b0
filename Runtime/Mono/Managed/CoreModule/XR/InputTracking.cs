// Tracked nodes for scripts: their local poses, the per-frame node list, and the events the engine
// raises when a node appears, goes, or gains or loses tracking.
using System;
using System.Collections.Generic;

namespace QueltEngine.XR
{
    public static partial class InputTracking
    {
        // The engine's event codes, in the order it raises them.
        enum TrackingStateEventType
        {
            NodeAdded = 0,
            NodeRemoved = 1,
            TrackingAcquired = 2,
            TrackingLost = 3,
        }

        public static event Action<XRNodeState> trackingAcquired;
        public static event Action<XRNodeState> trackingLost;
        public static event Action<XRNodeState> nodeAdded;
        public static event Action<XRNodeState> nodeRemoved;

        // Called by the engine.
        static void InvokeTrackingEvent(TrackingStateEventType eventType, XRNode nodeType, long uniqueID, bool tracked)
        {
            Action<XRNodeState> handlers = null;
            switch (eventType)
            {
                case TrackingStateEventType.NodeAdded: handlers = nodeAdded; break;
                case TrackingStateEventType.NodeRemoved: handlers = nodeRemoved; break;
                case TrackingStateEventType.TrackingAcquired: handlers = trackingAcquired; break;
                case TrackingStateEventType.TrackingLost: handlers = trackingLost; break;
                default: throw new ArgumentException("TrackingEventHandler - Invalid EventType: " + eventType);
            }
            if (handlers == null)
                return;
            XRNodeState state = new XRNodeState();
            state.uniqueID = (ulong)uniqueID;
            state.nodeType = nodeType;
            state.tracked = tracked;
            handlers(state);
        }

        public static Vector3 GetLocalPosition(XRNode node)
        {
            Vector3 value;
            INTERNAL_CALL_GetLocalPosition(node, out value);
            return value;
        }

        public static Quaternion GetLocalRotation(XRNode node)
        {
            Quaternion value;
            INTERNAL_CALL_GetLocalRotation(node, out value);
            return value;
        }

        public static void GetNodeStates(List<XRNodeState> nodeStates)
        {
            if (nodeStates == null)
                throw new ArgumentNullException("nodeStates");
            nodeStates.Clear();
            GetNodeStatesInternal(nodeStates);
        }
    }
}
