// A rotation as the engine stores it: x, y, z, w, passed to internal calls by pointer.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public override string ToString()
        {
            return "(" + x.ToString("F1") + ", " + y.ToString("F1") + ", " + z.ToString("F1") + ", " + w.ToString("F1") + ")";
        }
    }
}
