// A tracked node as scripts see it: its kind, which of its values the device reports, and the
// values themselves. The engine writes these elements in place (96 bytes each), so the field order
// and types are fixed.
using System.Runtime.InteropServices;

namespace QueltEngine.XR
{
    public enum XRNode
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3,
        LeftHand = 4,
        RightHand = 5,
        GameController = 6,
        TrackingReference = 7,
        HardwareTracker = 8,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct XRNodeState
    {
        // Bits of m_AvailableFields.
        const int kPosition = 1, kRotation = 2, kVelocity = 4, kAngularVelocity = 8, kAcceleration = 16, kAngularAcceleration = 32;

        XRNode m_Type;
        int m_AvailableFields;
        Vector3 m_Position;
        Quaternion m_Rotation;
        Vector3 m_Velocity;
        Vector3 m_AngularVelocity;
        Vector3 m_Acceleration;
        Vector3 m_AngularAcceleration;
        int m_Tracked;
        ulong m_UniqueID;

        public ulong uniqueID { get { return m_UniqueID; } set { m_UniqueID = value; } }
        public XRNode nodeType { get { return m_Type; } set { m_Type = value; } }
        public bool tracked { get { return m_Tracked == 1; } set { m_Tracked = value ? 1 : 0; } }

        public bool TryGetPosition(out Vector3 position) { return TryGet(m_Position, kPosition, out position); }
        public bool TryGetRotation(out Quaternion rotation) { return TryGet(m_Rotation, kRotation, out rotation); }
        public bool TryGetVelocity(out Vector3 velocity) { return TryGet(m_Velocity, kVelocity, out velocity); }
        public bool TryGetAngularVelocity(out Vector3 angularVelocity) { return TryGet(m_AngularVelocity, kAngularVelocity, out angularVelocity); }
        public bool TryGetAcceleration(out Vector3 acceleration) { return TryGet(m_Acceleration, kAcceleration, out acceleration); }
        public bool TryGetAngularAcceleration(out Vector3 angularAcceleration) { return TryGet(m_AngularAcceleration, kAngularAcceleration, out angularAcceleration); }

        bool TryGet<T>(T stored, int field, out T value) where T : struct
        {
            bool available = (m_AvailableFields & field) != 0;
            value = available ? stored : default(T);
            return available;
        }
    }
}
