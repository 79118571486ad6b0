// A float curve over time given by keys in time order. The managed object owns one engine curve
// through the address in its first field.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    /// What a curve does before its first and after its last key.
    public enum WrapMode
    {
        Once = 1,
        Loop = 2,
        PingPong = 4,
        Default = 0,
        ClampForever = 8,
        Clamp = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;

        public Keyframe(float time, float value) : this(time, value, 0f, 0f) {}

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys) { Init(keys); }

        public AnimationCurve() { Init(null); }

        /// A straight line from (timeStart, valueStart) to (timeEnd, valueEnd): both keys take its
        /// slope as both tangents (0 when the two times are equal).
        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float slope = timeStart == timeEnd ? 0f : (valueEnd - valueStart) / (timeEnd - timeStart);
            return new AnimationCurve(new Keyframe(timeStart, valueStart, slope, slope), new Keyframe(timeEnd, valueEnd, slope, slope));
        }

        ~AnimationCurve()
        {
            Cleanup();
            m_Ptr = IntPtr.Zero;
        }

        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }

        public Keyframe this[int index]
        {
            get
            {
                Keyframe key;
                INTERNAL_CALL_GetKey_Internal(this, index, out key);
                return key;
            }
        }

        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }

        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
    }
}
