// The scalar helpers that scripts compute themselves: constants, clamps, interpolation, angles,
// damping, rounding and the float forms of the System.Math functions. NaN and infinities follow
// IEEE rules; nothing here throws.
using System;

namespace QueltEngine
{
    public partial struct Mathf
    {
        public const float PI = (float)Math.PI;
        public const float Infinity = float.PositiveInfinity;
        public const float NegativeInfinity = float.NegativeInfinity;
        public const float Deg2Rad = PI * 2f / 360f;
        public const float Rad2Deg = 1f / Deg2Rad;
        /// The smallest positive float.
        public static readonly float Epsilon = float.Epsilon;

        public static float Abs(float f) { return Math.Abs(f); }
        public static int Abs(int value) { return value < 0 ? -value : value; }

        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        /// 0 for no values.
        public static float Min(params float[] values)
        {
            if (values.Length == 0)
                return 0f;
            float least = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] < least)
                    least = values[i];
            return least;
        }

        /// 0 for no values.
        public static int Min(params int[] values)
        {
            if (values.Length == 0)
                return 0;
            int least = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] < least)
                    least = values[i];
            return least;
        }

        /// 0 for no values.
        public static float Max(params float[] values)
        {
            if (values.Length == 0)
                return 0f;
            float greatest = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] > greatest)
                    greatest = values[i];
            return greatest;
        }

        /// 0 for no values.
        public static int Max(params int[] values)
        {
            if (values.Length == 0)
                return 0;
            int greatest = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] > greatest)
                    greatest = values[i];
            return greatest;
        }

        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static float Clamp01(float value) { return Clamp(value, 0f, 1f); }

        public static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
        public static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

        /// Where value lies between a and b, clamped to 0..1; 0 when a equals b.
        public static float InverseLerp(float a, float b, float value)
        {
            if (a != b)
                return Clamp01((value - a) / (b - a));
            return 0f;
        }

        /// Lerp along the shorter way round the circle, in degrees.
        public static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

        /// Moves at most maxDelta towards the target, never past it.
        public static float MoveTowards(float current, float target, float maxDelta)
        {
            if (Abs(target - current) <= maxDelta)
                return target;
            return current + Sign(target - current) * maxDelta;
        }

        /// MoveTowards along the shorter way round the circle, in degrees.
        public static float MoveTowardsAngle(float current, float target, float maxDelta)
        {
            float delta = DeltaAngle(current, target);
            if (-maxDelta < delta && delta < maxDelta)
                return target;
            return MoveTowards(current, current + delta, maxDelta);
        }

        /// The shortest turn from current to target in degrees, in -180..180.
        public static float DeltaAngle(float current, float target)
        {
            float delta = Repeat(target - current, 360f);
            if (delta > 180f)
                delta -= 360f;
            return delta;
        }

        /// Hermite interpolation between from and to, with t clamped to 0..1.
        public static float SmoothStep(float from, float to, float t)
        {
            t = Clamp01(t);
            t = -2f * t * t * t + 3f * t * t;
            return to * t + from * (1f - t);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        /// A critically damped spring towards the target that reaches it in about smoothTime
        /// seconds, moving no faster than maxSpeed; it never overshoots. The exponential decay is
        /// its cubic approximation, exact enough for any step well below smoothTime.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            smoothTime = Max(0.0001f, smoothTime);
            float omega = 2f / smoothTime;
            float x = omega * deltaTime;
            float decay = 1f / (1f + x + 0.48f * x * x + 0.235f * x * x * x);
            float change = current - target;
            float originalTarget = target;
            float maxChange = maxSpeed * smoothTime;
            change = Clamp(change, -maxChange, maxChange);
            target = current - change;
            float temp = (currentVelocity + omega * change) * deltaTime;
            currentVelocity = (currentVelocity - omega * temp) * decay;
            float output = target + (change + temp) * decay;
            if (originalTarget - current > 0f == output > originalTarget)
            {
                output = originalTarget;
                currentVelocity = deltaTime > 0f ? (output - originalTarget) / deltaTime : 0f;
            }
            return output;
        }

        /// Equal within a millionth of the larger magnitude (and a few of the smallest floats).
        public static bool Approximately(float a, float b)
        {
            return Abs(b - a) < Max(0.000001f * Max(Abs(a), Abs(b)), Epsilon * 8f);
        }

        /// 1 for zero and positive values, -1 for negative ones.
        public static float Sign(float f) { return f >= 0f ? 1f : -1f; }

        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Pow(float f, float p) { return (float)Math.Pow(f, p); }
        public static float Exp(float power) { return (float)Math.Exp(power); }
        public static float Log(float f) { return (float)Math.Log(f); }
        public static float Log(float f, float p) { return (float)Math.Log(f, p); }
        public static float Log10(float f) { return (float)Math.Log10(f); }
        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Tan(float f) { return (float)Math.Tan(f); }
        public static float Asin(float f) { return (float)Math.Asin(f); }
        public static float Acos(float f) { return (float)Math.Acos(f); }
        public static float Atan(float f) { return (float)Math.Atan(f); }
        public static float Atan2(float y, float x) { return (float)Math.Atan2(y, x); }

        public static float Floor(float f) { return (float)Math.Floor(f); }
        public static float Ceil(float f) { return (float)Math.Ceiling(f); }
        /// Halves go to the even neighbour.
        public static float Round(float f) { return (float)Math.Round(f); }
        // NaN and values beyond the int range convert without raising (unchecked), as casts do.
        public static int FloorToInt(float f) { return unchecked((int)Math.Floor(f)); }
        public static int CeilToInt(float f) { return unchecked((int)Math.Ceiling(f)); }
        public static int RoundToInt(float f) { return unchecked((int)Math.Round(f)); }

        /// t wrapped into 0..length.
        public static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0f, length); }

        /// t bounced between 0 and length.
        public static float PingPong(float t, float length)
        {
            t = Repeat(t, length * 2f);
            return length - Abs(t - length);
        }
    }
}
