// The arithmetic of Vector2 that scripts compute themselves: operators, lengths, the common
// directions, the static helpers and the conversions to and from the other vectors. NaN and
// infinities follow IEEE rules; nothing here throws but the indexer.
using System;

namespace QueltEngine
{
    public partial struct Vector2 : IEquatable<Vector2>
    {
        /// Below this length a vector has no direction: normalizing it gives zero.
        public const float kEpsilon = 0.00001f;
        // Below this product of squared lengths the angle between two vectors is 0.
        const float kEpsilonNormalSqrt = 1e-15f;
        // Two vectors closer than this squared distance compare equal.
        const float kEqualSquaredDistance = 1e-10f;

        public static Vector2 zero { get { return new Vector2(0f, 0f); } }
        public static Vector2 one { get { return new Vector2(1f, 1f); } }
        public static Vector2 up { get { return new Vector2(0f, 1f); } }
        public static Vector2 down { get { return new Vector2(0f, -1f); } }
        public static Vector2 left { get { return new Vector2(-1f, 0f); } }
        public static Vector2 right { get { return new Vector2(1f, 0f); } }
        public static Vector2 positiveInfinity { get { return new Vector2(float.PositiveInfinity, float.PositiveInfinity); } }
        public static Vector2 negativeInfinity { get { return new Vector2(float.NegativeInfinity, float.NegativeInfinity); } }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index " + index + ": it must be 0 or 1");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector2 index " + index + ": it must be 0 or 1");
                }
            }
        }

        public void Set(float newX, float newY)
        {
            x = newX;
            y = newY;
        }

        public float sqrMagnitude { get { return x * x + y * y; } }
        public float magnitude { get { return (float)Math.Sqrt(x * x + y * y); } }

        public Vector2 normalized
        {
            get
            {
                Vector2 value = this;
                value.Normalize();
                return value;
            }
        }

        public void Normalize()
        {
            float length = magnitude;
            if (length > kEpsilon)
                this = this / length;
            else
                this = zero;
        }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 operator -(Vector2 a) { return new Vector2(-a.x, -a.y); }
        public static Vector2 operator *(Vector2 a, float d) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator *(float d, Vector2 a) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator /(Vector2 a, float d) { return new Vector2(a.x / d, a.y / d); }

        public static bool operator ==(Vector2 lhs, Vector2 rhs)
        {
            float dx = lhs.x - rhs.x;
            float dy = lhs.y - rhs.y;
            return dx * dx + dy * dy < kEqualSquaredDistance;
        }

        public static bool operator !=(Vector2 lhs, Vector2 rhs) { return !(lhs == rhs); }

        public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
        public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0f); }

        /// Exact: a hash cannot follow the tolerance of ==.
        public bool Equals(Vector2 other) { return x.Equals(other.x) && y.Equals(other.y); }
        public override bool Equals(object other) { return other is Vector2 && Equals((Vector2)other); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }

        public string ToString(string format) { return "(" + x.ToString(format) + ", " + y.ToString(format) + ")"; }

        public static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

        public static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return new Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }

        /// Moves at most maxDistanceDelta along the line to the target, never past it.
        public static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
        {
            Vector2 difference = target - current;
            float squared = difference.sqrMagnitude;
            if (squared == 0f || (maxDistanceDelta >= 0f && squared <= maxDistanceDelta * maxDistanceDelta))
                return target;
            return current + difference / (float)Math.Sqrt(squared) * maxDistanceDelta;
        }

        public static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude; }

        /// The unsigned angle in degrees; 0 when either vector has no direction.
        public static float Angle(Vector2 from, Vector2 to)
        {
            float denominator = (float)Math.Sqrt(from.sqrMagnitude * to.sqrMagnitude);
            if (denominator < kEpsilonNormalSqrt)
                return 0f;
            float cosine = Mathf.Clamp(Dot(from, to) / denominator, -1f, 1f);
            return (float)Math.Acos(cosine) * Mathf.Rad2Deg;
        }

        /// Zero when the normal has no length.
        public static Vector2 Project(Vector2 vector, Vector2 onNormal)
        {
            float squared = Dot(onNormal, onNormal);
            if (squared < Mathf.Epsilon)
                return zero;
            return onNormal * (Dot(vector, onNormal) / squared);
        }

        public static Vector2 ProjectOnPlane(Vector2 vector, Vector2 planeNormal) { return vector - Project(vector, planeNormal); }

        /// The direction mirrored in the line of the (unit) normal.
        public static Vector2 Reflect(Vector2 inDirection, Vector2 inNormal) { return inDirection - 2f * Dot(inNormal, inDirection) * inNormal; }

        public static Vector2 Scale(Vector2 a, Vector2 b) { return new Vector2(a.x * b.x, a.y * b.y); }
        public void Scale(Vector2 scale) { x *= scale.x; y *= scale.y; }

        public static Vector2 Min(Vector2 a, Vector2 b) { return new Vector2(Mathf.Min(a.x, b.x), Mathf.Min(a.y, b.y)); }
        public static Vector2 Max(Vector2 a, Vector2 b) { return new Vector2(Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y)); }

        public static Vector2 ClampMagnitude(Vector2 vector, float maxLength)
        {
            if (vector.sqrMagnitude > maxLength * maxLength)
                return vector.normalized * maxLength;
            return vector;
        }

        public static float SqrMagnitude(Vector2 vector) { return vector.sqrMagnitude; }
    }
}
