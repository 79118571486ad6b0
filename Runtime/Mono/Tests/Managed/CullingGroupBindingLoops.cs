// Loops that query a culling group from C#, for the culling group binding benchmarks: one group of
// spheres and one result array as large as the spheres, both kept in static fields so that the C++
// peer can query the very same group into the very same array.
using QueltEngine;

namespace QueltTests
{
    public static class CullingQueryLoops
    {
        static CullingGroup s_Group;
        static BoundingSphere[] s_Spheres;
        static int[] s_Result;

        public static CullingGroup PrepareGroup(int count)
        {
            s_Spheres = new BoundingSphere[count];
            for (int i = 0; i < count; ++i)
                s_Spheres[i] = new BoundingSphere(new Vector3(i, 0, 0), 1f);
            s_Result = new int[count];
            s_Group = new CullingGroup();
            s_Group.SetBoundingSpheres(s_Spheres);
            s_Group.SetBoundingSphereCount(count);
            return s_Group;
        }

        public static int[] Result()
        {
            return s_Result;
        }

        public static BoundingSphere[] Spheres()
        {
            return s_Spheres;
        }

        public static int QueryInvisible(int calls)
        {
            int found = 0;
            for (int i = 0; i < calls; ++i)
                found += s_Group.QueryIndices(false, s_Result, 0);
            return found;
        }
    }
}
