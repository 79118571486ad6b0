// What scripts compute of a Rect: its edges, centre and size, whether it holds a point and whether
// it overlaps another. A point on the lower edges is inside, one on the upper edges outside, so
// rectangles that tile a plane share no point.
using System;

namespace QueltEngine
{
    public partial struct Rect : IEquatable<Rect>
    {
        public Rect(Vector2 position, Vector2 size) : this(position.x, position.y, size.x, size.y) {}

        public static Rect zero { get { return new Rect(0f, 0f, 0f, 0f); } }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return new Rect(xmin, ymin, xmax - xmin, ymax - ymin); }

        public void Set(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        public Vector2 position { get { return new Vector2(m_XMin, m_YMin); } set { m_XMin = value.x; m_YMin = value.y; } }
        public Vector2 size { get { return new Vector2(m_Width, m_Height); } set { m_Width = value.x; m_Height = value.y; } }

        /// Setting it moves the rectangle and keeps its size.
        public Vector2 center
        {
            get { return new Vector2(m_XMin + m_Width / 2f, m_YMin + m_Height / 2f); }
            set { m_XMin = value.x - m_Width / 2f; m_YMin = value.y - m_Height / 2f; }
        }

        // Setting an edge keeps the opposite one.
        public float xMin { get { return m_XMin; } set { float oldMax = xMax; m_XMin = value; m_Width = oldMax - m_XMin; } }
        public float yMin { get { return m_YMin; } set { float oldMax = yMax; m_YMin = value; m_Height = oldMax - m_YMin; } }
        public float xMax { get { return m_Width + m_XMin; } set { m_Width = value - m_XMin; } }
        public float yMax { get { return m_Height + m_YMin; } set { m_Height = value - m_YMin; } }

        public Vector2 min { get { return new Vector2(xMin, yMin); } set { xMin = value.x; yMin = value.y; } }
        public Vector2 max { get { return new Vector2(xMax, yMax); } set { xMax = value.x; yMax = value.y; } }

        public bool Contains(Vector2 point) { return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax; }
        public bool Contains(Vector3 point) { return Contains(new Vector2(point.x, point.y)); }

        /// A rectangle of negative width or height counts from its other edge.
        public bool Contains(Vector3 point, bool allowInverse)
        {
            if (!allowInverse)
                return Contains(point);
            return OrderMinMax(this).Contains(point);
        }

        public bool Overlaps(Rect other) { return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax; }

        /// A rectangle of negative width or height counts from its other edge.
        public bool Overlaps(Rect other, bool allowInverse)
        {
            if (!allowInverse)
                return Overlaps(other);
            return OrderMinMax(this).Overlaps(OrderMinMax(other));
        }

        static Rect OrderMinMax(Rect rect)
        {
            if (rect.xMin > rect.xMax)
            {
                float swap = rect.xMin;
                rect.xMin = rect.xMax;
                rect.xMax = swap;
            }
            if (rect.yMin > rect.yMax)
            {
                float swap = rect.yMin;
                rect.yMin = rect.yMax;
                rect.yMax = swap;
            }
            return rect;
        }

        /// Exact, field by field.
        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width && lhs.m_Height == rhs.m_Height;
        }

        public static bool operator !=(Rect lhs, Rect rhs) { return !(lhs == rhs); }

        public bool Equals(Rect other)
        {
            return m_XMin.Equals(other.m_XMin) && m_YMin.Equals(other.m_YMin) && m_Width.Equals(other.m_Width) && m_Height.Equals(other.m_Height);
        }

        public override bool Equals(object other) { return other is Rect && Equals((Rect)other); }
        public override int GetHashCode() { return m_XMin.GetHashCode() ^ (m_Width.GetHashCode() << 2) ^ (m_YMin.GetHashCode() >> 2) ^ (m_Height.GetHashCode() >> 1); }

        public override string ToString() { return ToString("F2"); }

        public string ToString(string format)
        {
            return "(x:" + m_XMin.ToString(format) + ", y:" + m_YMin.ToString(format) + ", width:" + m_Width.ToString(format) + ", height:"
                + m_Height.ToString(format) + ")";
        }
    }
}
