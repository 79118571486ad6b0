// The mesh loop of the binding benchmarks: one mesh and one position list, kept by the class; each
// run sets the list's positions as the mesh's vertices and answers the vertex count.
using System.Collections.Generic;
using QueltEngine;

namespace QueltTests
{
    public static class MeshVertexLoops
    {
        static Mesh s_Mesh;
        static List<Vector3> s_Positions;

        public static int SetVertices(int count)
        {
            if (s_Mesh == null)
                s_Mesh = new Mesh();
            if (s_Positions == null || s_Positions.Count != count)
            {
                s_Positions = new List<Vector3>(count);
                for (int i = 0; i < count; ++i)
                    s_Positions.Add(new Vector3(i, i * 0.5f, -i));
            }
            s_Mesh.SetVertices(s_Positions);
            return s_Mesh.vertexCount;
        }
    }
}
