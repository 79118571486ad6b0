// A colour over the interval 0..1 given by up to eight colour keys and eight alpha keys. The
// managed object owns one engine gradient through the address in its first field.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum GradientMode
    {
        Blend = 0,
        Fixed = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;

        public GradientColorKey(Color col, float time)
        {
            color = col;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;

        public GradientAlphaKey(float alpha, float time)
        {
            this.alpha = alpha;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient() { Init(); }

        ~Gradient() { Cleanup(); }

        public Color Evaluate(float time)
        {
            Color value;
            INTERNAL_CALL_Evaluate(this, time, out value);
            return value;
        }
    }
}
