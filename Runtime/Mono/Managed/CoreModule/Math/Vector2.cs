// A 2D vector as the engine stores it: two floats, passed to internal calls by pointer.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2
    {
        public float x;
        public float y;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public override string ToString() { return "(" + x.ToString("F1") + ", " + y.ToString("F1") + ")"; }
    }
}
