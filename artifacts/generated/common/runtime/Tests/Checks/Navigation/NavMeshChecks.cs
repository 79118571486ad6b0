// The navigation family in the player: queries with no navigation mesh answer their misses, a
// floor built at run time from a box source is placed, sampled and walked by a path, its
// triangulation and pose read back, and a destroyed data raises for its members.
using System;
using System.Collections.Generic;
using QueltEngine;
using QueltEngine.AI;
using Object = QueltEngine.Object;

public class NavMeshChecks : CheckGroup
{
    public override string Name { get { return "NavMesh"; } }

    // A 10 m floor slab with its top at y 0.
    static List<NavMeshBuildSource> Floor()
    {
        NavMeshBuildSource floor = new NavMeshBuildSource();
        floor.shape = NavMeshBuildSourceShape.Box;
        floor.size = new Vector3(10, 0.2f, 10);
        floor.transform = Matrix4x4.TRS(new Vector3(0, -0.1f, 0), Quaternion.identity, Vector3.one);
        return new List<NavMeshBuildSource> { floor };
    }

    public override void Run()
    {
        QueryHit hit;
        Check.True(!NavMesh.SamplePosition(Vector3.zero, out hit, 1f, NavMesh.AllAreas), "no mesh: nothing to sample");
        Check.True(float.IsPositiveInfinity(hit.distance), "a miss lies at infinity");
        NavMeshTriangulation nothing = NavMesh.CalculateTriangulation();
        Check.True(nothing.vertices.Length == 0 && nothing.indices.Length == 0 && nothing.areas.Length == 0, "no mesh: no triangles");
        Check.Equal("", NavMesh.GetSettingsNameFromID(4711), "an unknown agent type's name");

        NavMeshBuildSettings settings = NavMesh.GetSettingsByID(4711);
        Check.Equal(-1, settings.agentTypeID, "an unknown agent type's record");
        Check.Equal(0.5f, settings.agentRadius, "the default record's radius");
        Check.Equal(0, settings.ValidationReport(new Bounds(Vector3.zero, new Vector3(20, 20, 20))).Length, "usable settings");
        settings.agentTypeID = 0;
        NavMeshData data = NavMeshBuilder.BuildNavMeshData(settings, Floor(), new Bounds(Vector3.zero, new Vector3(20, 4, 20)),
            Vector3.zero, Quaternion.identity);
        Check.Equal(new Vector3(0, 0, 0), data.sourceBounds.center, "the build's bounds are kept");
        int handle = NavMesh.AddNavMeshData(data);
        Check.True(handle != 0 && NavMesh.IsValidNavMeshData(handle), "the built floor is placed");
        Check.True(NavMesh.SamplePosition(new Vector3(1, 0.5f, 1), out hit, 1f, NavMesh.AllAreas), "the floor is sampled");
        Check.True(Math.Abs(hit.position.y) < 0.3f, "on the floor's top");

        NavMeshPath path = new NavMeshPath();
        Check.True(NavMesh.CalculatePath(new Vector3(-3, 0, -3), new Vector3(3, 0, 3), NavMesh.AllAreas, path), "a path across");
        Check.Equal(NavMeshPathStatus.PathComplete, path.status, "the path is complete");
        Vector3[] corners = path.corners;
        Check.True(corners.Length >= 2, "the path has its two ends");
        Check.True(Vector3.Distance(corners[corners.Length - 1], new Vector3(3, 0, 3)) < 0.3f, "the path ends at the target");
        Check.Throws<NullReferenceException>(() => NavMesh.CalculatePath(Vector3.zero, Vector3.one, NavMesh.AllAreas, null), null,
            "a null path");

        NavMeshTriangulation floor = NavMesh.CalculateTriangulation();
        Check.True(floor.indices.Length > 0 && floor.indices.Length == 3 * floor.areas.Length, "the floor's triangles");

        data.position = new Vector3(50, 0, 0);
        Check.True(NavMesh.SamplePosition(new Vector3(1, 0, 1), out hit, 1f, NavMesh.AllAreas), "a new pose leaves the placed floor");
        NavMesh.RemoveNavMeshData(handle);
        Check.True(!NavMesh.IsValidNavMeshData(handle), "the floor is removed");
        handle = NavMesh.AddNavMeshData(data);
        Check.True(NavMesh.SamplePosition(new Vector3(51, 0, 1), out hit, 1f, NavMesh.AllAreas), "placed again at the new pose");
        NavMesh.RemoveNavMeshData(handle);

        Object.DestroyImmediate(data);
        Check.Throws<NullReferenceException>(() => { Vector3 position = data.position; }, "", "position of a destroyed data");
        Check.Throws<NullReferenceException>(() => NavMeshBuilder.UpdateNavMeshData(null, settings, Floor(), new Bounds()), null,
            "a null data");
    }
}
