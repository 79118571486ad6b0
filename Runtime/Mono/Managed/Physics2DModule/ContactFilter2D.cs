// The filter every 2D query and contact look-up takes. The engine reads it in place, so the fields
// keep this order and layout (28 bytes: six flags, padding, then the mask and the four limits).
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactFilter2D
    {
        public bool useTriggers;
        public bool useLayerMask;
        public bool useDepth;
        public bool useOutsideDepth;
        public bool useNormalAngle;
        public bool useOutsideNormalAngle;
        public int layerMask;
        public float minDepth;
        public float maxDepth;
        public float minNormalAngle;
        public float maxNormalAngle;

        public const float NormalAngleUpperLimit = 359.9999f;

        // What the single-shape overloads of Physics2D pass: the layer mask and depth range given,
        // triggers as the settings say.
        internal static ContactFilter2D CreateLegacyFilter(int layerMask, float minDepth, float maxDepth)
        {
            ContactFilter2D filter = new ContactFilter2D();
            filter.useTriggers = Physics2D.queriesHitTriggers;
            filter.SetLayerMask(layerMask);
            filter.SetDepth(minDepth, maxDepth);
            filter.minNormalAngle = 0.0f;
            filter.maxNormalAngle = NormalAngleUpperLimit;
            return filter;
        }

        public ContactFilter2D NoFilter()
        {
            useTriggers = true;
            useLayerMask = false;
            layerMask = -1;
            useDepth = false;
            useOutsideDepth = false;
            minDepth = float.NegativeInfinity;
            maxDepth = float.PositiveInfinity;
            useNormalAngle = false;
            useOutsideNormalAngle = false;
            minNormalAngle = 0.0f;
            maxNormalAngle = NormalAngleUpperLimit;
            return this;
        }

        public void SetLayerMask(int mask)
        {
            layerMask = mask;
            useLayerMask = true;
        }

        public void SetDepth(float minimum, float maximum)
        {
            minDepth = minimum;
            maxDepth = maximum;
            useDepth = true;
        }

        public void SetNormalAngle(float minimum, float maximum)
        {
            minNormalAngle = minimum;
            maxNormalAngle = maximum;
            useNormalAngle = true;
        }
    }
}
