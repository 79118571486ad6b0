// Loops that call the geometry utility and render settings bindings from C#, for their binding
// benchmarks: one array of boxes and one of frustum planes kept in static fields, so that the C++
// peer tests the very same boxes against the very same planes, and setter loops of the render
// settings.
using QueltEngine;

namespace QueltTests
{
    public static class LightingGeometryLoops
    {
        static Bounds[] s_Boxes;
        static Plane[] s_Planes;
        static Matrix4x4 s_Matrix;

        /// `count` unit boxes along a diagonal through the frustum of a perspective matrix, whose
        /// planes are kept.
        public static Bounds[] PrepareBoxes(int count)
        {
            s_Matrix = Matrix4x4.Perspective(60f, 1.5f, 0.3f, 1000f);
            s_Planes = GeometryUtility.CalculateFrustumPlanes(s_Matrix);
            s_Boxes = new Bounds[count];
            for (int i = 0; i < count; ++i)
            {
                float t = (float)i / count;
                s_Boxes[i] = new Bounds(new Vector3(t * 800f - 400f, 0f, -t * 1200f), Vector3.one);
            }
            return s_Boxes;
        }

        public static Plane[] Planes()
        {
            return s_Planes;
        }

        public static int TestBoxes()
        {
            int inside = 0;
            Plane[] planes = s_Planes;
            Bounds[] boxes = s_Boxes;
            for (int i = 0; i < boxes.Length; ++i)
                if (GeometryUtility.TestPlanesAABB(planes, boxes[i]))
                    ++inside;
            return inside;
        }

        public static float ExtractPlanes(int count)
        {
            Plane[] planes = new Plane[6];
            float sum = 0f;
            for (int i = 0; i < count; ++i)
            {
                GeometryUtility.CalculateFrustumPlanes(s_Matrix, planes);
                sum += planes[4].distance;
            }
            return sum;
        }

        // Two values in turn, so that every write changes the settings and re-applies the fog.
        public static int SetFogDensities(int count)
        {
            for (int i = 0; i < count; ++i)
                RenderSettings.fogDensity = (i & 1) == 0 ? 0.01f : 0.02f;
            return count;
        }

        // The same value every time: the setter leaves an equal intensity alone.
        public static int SetReflectionIntensities(int count)
        {
            for (int i = 0; i < count; ++i)
                RenderSettings.reflectionIntensity = 0.5f;
            return count;
        }
    }
}
