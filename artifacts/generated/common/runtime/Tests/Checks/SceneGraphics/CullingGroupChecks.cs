// CullingGroup: the record sizes, index refusals on a live and a disposed group, Dispose twice,
// the spheres with their count, queries without a result array, distances and the target camera.
using System;
using System.Runtime.InteropServices;
using QueltEngine;

public class CullingGroupChecks : GraphicsCheckGroup
{
    public override string Name { get { return "CullingGroup"; } }

    public override void Run()
    {
        Check.Equal(16, Marshal.SizeOf(typeof(BoundingSphere)), "a bounding sphere crosses as 16 bytes");
        Check.Equal(8, Marshal.SizeOf(typeof(CullingGroupEvent)), "an event crosses as 8 bytes");

        CullingGroup group = new CullingGroup();
        Check.True(group.enabled, "a new group is enabled");
        group.enabled = false;
        Check.True(!group.enabled, "a disabled group");
        Check.Equal(null, group.targetCamera, "no target camera");
        group.targetCamera = null;
        Check.Equal(null, group.targetCamera, "a null camera reads back null");

        BoundingSphere[] spheres = new BoundingSphere[4];
        for (int i = 0; i < spheres.Length; ++i)
            spheres[i] = new BoundingSphere(new Vector3(i, 0, 0), 1f);
        group.SetBoundingSpheres(spheres);
        group.SetBoundingSphereCount(3);
        // Nothing was culled yet: every sphere reads invisible, in band 0.
        Check.Equal(3, group.QueryIndices(false, null, 0), "the invisible spheres counted without an array");
        int[] result = new int[2];
        Check.Equal(2, group.QueryIndices(false, result, 0), "a result array of two bounds the scan");
        Check.Equal(1, result[1], "the indices are written in order");
        Check.True(!group.IsVisible(2), "sphere 2 is not visible");
        Check.Equal(0, group.GetDistance(2), "sphere 2 is in band 0");
        Check.Throws<IndexOutOfRangeException>(() => group.IsVisible(3), "Sphere index is out of range.",
            "an index past the count");
        Check.Throws<IndexOutOfRangeException>(() => group.QueryIndices(true, result, -1),
            "firstIndex must not be negative.", "a negative first index");
        group.SetBoundingDistances(new float[] { 1f, 5f });
        group.SetDistanceReferencePoint(Vector3.zero);
        group.enabled = true;
        Check.True(group.enabled, "an enabled group");

        group.Dispose();
        Check.Throws<IndexOutOfRangeException>(() => group.IsVisible(-1), "Sphere index is out of range.",
            "IsVisible(-1) on a disposed group");
        Check.Throws<NullReferenceException>(() => group.IsVisible(0), "GetRef", "IsVisible(0) on a disposed group");
        group.Dispose();
    }
}
