// The composite collider as scripts see it: its geometry settings and its united paths, read into
// arrays the script hands over.
using System;

namespace QueltEngine
{
    public partial class CompositeCollider2D : Collider2D
    {
        public enum GeometryType
        {
            Outlines = 0,
            Polygons = 1,
        }

        public enum GenerationType
        {
            Synchronous = 0,
            Manual = 1,
        }

        public int GetPathPointCount(int index) { return Internal_GetPathPointCount(index); }

        // The points written: as many of the path's as the array holds, none for an index outside
        // the paths.
        public int GetPath(int index, Vector2[] points)
        {
            if (points == null)
                throw new ArgumentNullException("points");
            return Internal_GetPath(index, points);
        }

        public void GenerateGeometry() { INTERNAL_CALL_GenerateGeometry(this); }
    }
}
