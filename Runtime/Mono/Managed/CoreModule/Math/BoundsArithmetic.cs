// What scripts compute of a Bounds: its size, corners, growth to hold points and other boxes, and
// whether it meets another box. Containment and distances are the engine's (Bounds.cs).
using System;

namespace QueltEngine
{
    public partial struct Bounds : IEquatable<Bounds>
    {
        public Vector3 size { get { return m_Extents * 2f; } set { m_Extents = value * 0.5f; } }

        public Vector3 min { get { return m_Center - m_Extents; } set { SetMinMax(value, max); } }
        public Vector3 max { get { return m_Center + m_Extents; } set { SetMinMax(min, value); } }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        /// Grows the box to hold the point.
        public void Encapsulate(Vector3 point) { SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point)); }

        /// Grows the box to hold the other box.
        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.m_Center - bounds.m_Extents);
            Encapsulate(bounds.m_Center + bounds.m_Extents);
        }

        /// Grows the box by amount along every axis (half of it on each side).
        public void Expand(float amount)
        {
            amount *= 0.5f;
            m_Extents += new Vector3(amount, amount, amount);
        }

        public void Expand(Vector3 amount) { m_Extents += amount * 0.5f; }

        /// Boxes that touch at a face meet.
        public bool Intersects(Bounds bounds)
        {
            Vector3 ownMin = min;
            Vector3 ownMax = max;
            Vector3 otherMin = bounds.min;
            Vector3 otherMax = bounds.max;
            return ownMin.x <= otherMax.x && ownMax.x >= otherMin.x && ownMin.y <= otherMax.y && ownMax.y >= otherMin.y
                && ownMin.z <= otherMax.z && ownMax.z >= otherMin.z;
        }

        /// Within the tolerance of Vector3's ==.
        public static bool operator ==(Bounds lhs, Bounds rhs) { return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents; }
        public static bool operator !=(Bounds lhs, Bounds rhs) { return !(lhs == rhs); }

        /// Exact: a hash cannot follow the tolerance of ==.
        public bool Equals(Bounds other) { return m_Center.Equals(other.m_Center) && m_Extents.Equals(other.m_Extents); }
        public override bool Equals(object other) { return other is Bounds && Equals((Bounds)other); }
        public override int GetHashCode() { return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2); }

        public override string ToString() { return ToString("F1"); }
        public string ToString(string format) { return "Center: " + m_Center.ToString(format) + ", Extents: " + m_Extents.ToString(format); }
    }
}
