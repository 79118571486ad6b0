// The process-wide pseudo-random generator of scripts: its seed and four-word state, uniform
// values and the geometric distributions, all drawn by the engine.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public sealed partial class Random
    {
        Random() {}

        /// The generator's four state words x, y, z, w.
        [StructLayout(LayoutKind.Sequential)]
        public struct State
        {
            public uint x;
            public uint y;
            public uint z;
            public uint w;
        }

        public static State state
        {
            get
            {
                State value;
                INTERNAL_get_state(out value);
                return value;
            }
            set { INTERNAL_set_state(ref value); }
        }

        /// min when min equals max; otherwise a value from min up to (not including) max, and for
        /// min greater than max one from max (not included) up to min: (max, min].
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }

        public static Vector3 insideUnitSphere
        {
            get
            {
                Vector3 value;
                INTERNAL_get_insideUnitSphere(out value);
                return value;
            }
        }

        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 value;
                GetRandomUnitCircle(out value);
                return value;
            }
        }

        public static Vector3 onUnitSphere
        {
            get
            {
                Vector3 value;
                INTERNAL_get_onUnitSphere(out value);
                return value;
            }
        }

        public static Quaternion rotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotation(out value);
                return value;
            }
        }

        public static Quaternion rotationUniform
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotationUniform(out value);
                return value;
            }
        }
    }
}
