// The play area and tracked area the device reports, for scripts.
using System.Collections.Generic;

namespace QueltEngine.Experimental.XR
{
    public static partial class Boundary
    {
        public enum Type
        {
            PlayArea = 0,
            TrackedArea = 1,
        }

        public static bool TryGetDimensions(out Vector3 dimensionsOut, Type boundaryType = Type.PlayArea)
        {
            return TryGetDimensionsInternal(out dimensionsOut, boundaryType);
        }

        public static bool TryGetGeometry(List<Vector3> geometry, Type boundaryType = Type.PlayArea)
        {
            if (geometry == null)
                throw new System.ArgumentNullException("geometry");
            return TryGetGeometryInternal(geometry, boundaryType);
        }
    }
}
