// The arithmetic of Color and Color32 that scripts compute themselves: channel-wise operators,
// interpolation, the named colours and the conversions between the two forms. The gamma curves
// are the engine's (Mathf.GammaToLinearSpace and LinearToGammaSpace).
using System;

namespace QueltEngine
{
    public partial struct Color : IEquatable<Color>
    {
        public static Color white { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color black { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color green { get { return new Color(0f, 1f, 0f, 1f); } }
        public static Color blue { get { return new Color(0f, 0f, 1f, 1f); } }
        /// A warm yellow (235/255 green, 4/255 blue) that reads as yellow on screen.
        public static Color yellow { get { return new Color(1f, 235f / 255f, 4f / 255f, 1f); } }
        public static Color cyan { get { return new Color(0f, 1f, 1f, 1f); } }
        public static Color magenta { get { return new Color(1f, 0f, 1f, 1f); } }
        public static Color gray { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color grey { get { return gray; } }
        public static Color clear { get { return new Color(0f, 0f, 0f, 0f); } }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return r;
                    case 1: return g;
                    case 2: return b;
                    case 3: return a;
                    default: throw new IndexOutOfRangeException("Invalid Color index " + index + ": it must be 0, 1, 2 or 3");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: r = value; break;
                    case 1: g = value; break;
                    case 2: b = value; break;
                    case 3: a = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Color index " + index + ": it must be 0, 1, 2 or 3");
                }
            }
        }

        public static Color operator +(Color x, Color y) { return new Color(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
        public static Color operator -(Color x, Color y) { return new Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
        public static Color operator *(Color x, Color y) { return new Color(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); }
        public static Color operator *(Color x, float d) { return new Color(x.r * d, x.g * d, x.b * d, x.a * d); }
        public static Color operator *(float d, Color x) { return new Color(x.r * d, x.g * d, x.b * d, x.a * d); }
        public static Color operator /(Color x, float d) { return new Color(x.r / d, x.g / d, x.b / d, x.a / d); }

        /// Within the tolerance of Vector4's ==.
        public static bool operator ==(Color lhs, Color rhs) { return (Vector4)lhs == (Vector4)rhs; }
        public static bool operator !=(Color lhs, Color rhs) { return !(lhs == rhs); }

        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }
        public static implicit operator Color(Vector4 v) { return new Color(v.x, v.y, v.z, v.w); }

        /// Exact: a hash cannot follow the tolerance of ==.
        public bool Equals(Color other) { return r.Equals(other.r) && g.Equals(other.g) && b.Equals(other.b) && a.Equals(other.a); }
        public override bool Equals(object other) { return other is Color && Equals((Color)other); }
        public override int GetHashCode() { return ((Vector4)this).GetHashCode(); }

        public string ToString(string format)
        {
            return "RGBA(" + r.ToString(format) + ", " + g.ToString(format) + ", " + b.ToString(format) + ", " + a.ToString(format) + ")";
        }

        public static Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf.Clamp01(t)); }

        public static Color LerpUnclamped(Color x, Color y, float t)
        {
            return new Color(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t);
        }

        /// The colour taken as gamma-encoded, in linear space; alpha is kept.
        public Color linear
        {
            get { return new Color(Mathf.GammaToLinearSpace(r), Mathf.GammaToLinearSpace(g), Mathf.GammaToLinearSpace(b), a); }
        }

        /// The colour taken as linear, gamma-encoded; alpha is kept.
        public Color gamma
        {
            get { return new Color(Mathf.LinearToGammaSpace(r), Mathf.LinearToGammaSpace(g), Mathf.LinearToGammaSpace(b), a); }
        }

        public float grayscale { get { return 0.299f * r + 0.587f * g + 0.114f * b; } }
        public float maxColorComponent { get { return Mathf.Max(Mathf.Max(r, g), b); } }
    }

    public partial struct Color32
    {
        /// Each channel clamped to 0..1 and rounded to the nearest of 256 steps (NaN gives 0).
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        public static implicit operator Color(Color32 c) { return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f); }

        static byte ToByte(float channel)
        {
            if (!(channel > 0f))
                return 0;
            if (channel >= 1f)
                return 255;
            return (byte)(channel * 255f + 0.5f);
        }

        public static Color32 Lerp(Color32 x, Color32 y, float t) { return LerpUnclamped(x, y, Mathf.Clamp01(t)); }

        /// Each channel truncated to a byte, as the cast does.
        public static Color32 LerpUnclamped(Color32 x, Color32 y, float t)
        {
            return new Color32(unchecked((byte)(x.r + (y.r - x.r) * t)), unchecked((byte)(x.g + (y.g - x.g) * t)),
                unchecked((byte)(x.b + (y.b - x.b) * t)), unchecked((byte)(x.a + (y.a - x.a) * t)));
        }

        public override string ToString() { return "RGBA(" + r + ", " + g + ", " + b + ", " + a + ")"; }
        public string ToString(string format)
        {
            return "RGBA(" + r.ToString(format) + ", " + g.ToString(format) + ", " + b.ToString(format) + ", " + a.ToString(format) + ")";
        }
    }
}
