// Low-frequency RGB lighting as nine spherical-harmonic coefficients per colour channel, red,
// then green, then blue: the form light probes and ambient light take.
using System;

namespace QueltEngine.Rendering
{
    public unsafe partial struct SphericalHarmonicsL2 : IEquatable<SphericalHarmonicsL2>
    {
        // The engine's layout: 27 floats, channel-major.
        private fixed float m_Coefficients[27];

        /// Coefficient `coefficient` (0 .. 8) of channel `rgb` (0 red, 1 green, 2 blue).
        public float this[int rgb, int coefficient]
        {
            get
            {
                int index = IndexOf(rgb, coefficient);
                fixed (float* first = m_Coefficients)
                    return first[index];
            }
            set
            {
                int index = IndexOf(rgb, coefficient);
                fixed (float* first = m_Coefficients)
                    first[index] = value;
            }
        }

        static int IndexOf(int rgb, int coefficient)
        {
            if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                throw new IndexOutOfRangeException("The channel must be 0 .. 2 and the coefficient 0 .. 8.");
            return rgb * 9 + coefficient;
        }

        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }
        /// A light that evaluates to `color` in `direction` (a unit vector).
        public void AddDirectionalLight(Vector3 direction, Color color) { INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref color, ref this); }

        /// One colour per direction into `results`, which must be as long as `directions`.
        public void Evaluate(Vector3[] directions, Color[] results) { Evaluate(ref this, directions, results); }

        public bool Equals(SphericalHarmonicsL2 other)
        {
            for (int rgb = 0; rgb < 3; ++rgb)
                for (int coefficient = 0; coefficient < 9; ++coefficient)
                    if (this[rgb, coefficient] != other[rgb, coefficient])
                        return false;
            return true;
        }

        public override bool Equals(object other) { return other is SphericalHarmonicsL2 && Equals((SphericalHarmonicsL2)other); }

        public override int GetHashCode()
        {
            int hash = 17;
            for (int rgb = 0; rgb < 3; ++rgb)
                for (int coefficient = 0; coefficient < 9; ++coefficient)
                    hash = hash * 23 + this[rgb, coefficient].GetHashCode();
            return hash;
        }

        public static bool operator ==(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs) { return lhs.Equals(rhs); }
        public static bool operator !=(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs) { return !lhs.Equals(rhs); }
    }
}
