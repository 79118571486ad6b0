// Run-time navigation builds as a script makes them, for the navigation binding tests: box
// sources in a list whose backing array holds more records than the list counts, built at once
// or on the builder thread.
using System.Collections.Generic;
using QueltEngine;
using QueltEngine.AI;

namespace QueltTests
{
    public static class NavigationBuildScripts
    {
        // An 8 m floor slab with its top at y 0.
        static NavMeshBuildSource FloorBox(float x)
        {
            NavMeshBuildSource source = new NavMeshBuildSource();
            source.shape = NavMeshBuildSourceShape.Box;
            source.size = new Vector3(8, 0.2f, 8);
            source.transform = Matrix4x4.TRS(new Vector3(x, -0.1f, 0), Quaternion.identity, Vector3.one);
            return source;
        }

        static NavMeshBuildSettings DefaultAgent()
        {
            NavMeshBuildSettings settings = NavMesh.GetSettingsByID(-1);
            settings.agentTypeID = 0;
            return settings;
        }

        // The floor at the origin counted; three more floors at x 100 left behind in the list's
        // backing array by the removal. The bounds take in both.
        static List<NavMeshBuildSource> CountedFloor()
        {
            List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>(4);
            sources.Add(FloorBox(0));
            for (int i = 0; i < 3; ++i)
                sources.Add(FloorBox(100));
            sources.RemoveRange(1, 3);
            return sources;
        }

        static Bounds BothFloors()
        {
            return new Bounds(new Vector3(50, 0, 0), new Vector3(120, 10, 20));
        }

        public static bool UpdateWithCountedFloor(NavMeshData data)
        {
            return NavMeshBuilder.UpdateNavMeshData(data, DefaultAgent(), CountedFloor(), BothFloors());
        }

        static int s_Completions;

        // The operation's completion is counted (CompletedBuilds).
        public static AsyncOperation UpdateWithCountedFloorAsync(NavMeshData data)
        {
            s_Completions = 0;
            AsyncOperation operation = NavMeshBuilder.UpdateNavMeshDataAsync(data, DefaultAgent(), CountedFloor(), BothFloors());
            operation.completed += finished => ++s_Completions;
            return operation;
        }

        public static int CompletedBuilds()
        {
            return s_Completions;
        }

        public static bool UpdateWithoutSources(NavMeshData data)
        {
            return NavMeshBuilder.UpdateNavMeshData(data, DefaultAgent(), null, BothFloors());
        }
    }
}
