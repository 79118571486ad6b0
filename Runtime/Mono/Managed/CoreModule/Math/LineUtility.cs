// Polyline simplification: the points a line keeps, or the kept points themselves, within a
// tolerance of the original line.
using System.Collections.Generic;

namespace QueltEngine
{
    public sealed partial class LineUtility
    {
        LineUtility() {}

        public static void Simplify(List<Vector3> points, float tolerance, List<int> pointsToKeep) { GeneratePointsToKeep3D(points, tolerance, pointsToKeep); }
        public static void Simplify(List<Vector3> points, float tolerance, List<Vector3> simplifiedPoints) { GenerateSimplifiedPoints3D(points, tolerance, simplifiedPoints); }
        public static void Simplify(List<Vector2> points, float tolerance, List<int> pointsToKeep) { GeneratePointsToKeep2D(points, tolerance, pointsToKeep); }
        public static void Simplify(List<Vector2> points, float tolerance, List<Vector2> simplifiedPoints) { GenerateSimplifiedPoints2D(points, tolerance, simplifiedPoints); }
    }
}
