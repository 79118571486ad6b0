// The separation of two colliders as the engine writes it (32 bytes): the closest points on each,
// the normal from the second towards the first, the distance (negative when they overlap) and
// whether the distance could be computed at all.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ColliderDistanceResult2D
    {
        internal Vector2 m_PointA;
        internal Vector2 m_PointB;
        internal Vector2 m_Normal;
        internal float m_Distance;
        internal int m_IsValid;

        public Vector2 pointA { get { return m_PointA; } set { m_PointA = value; } }
        public Vector2 pointB { get { return m_PointB; } set { m_PointB = value; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public bool isOverlapped { get { return m_Distance < 0.0f; } }
        public bool isValid { get { return m_IsValid != 0; } set { m_IsValid = value ? 1 : 0; } }
    }
}
