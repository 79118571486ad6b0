// Run-time building: collecting sources from the scene and building navigation data from them,
// at once or on the engine's builder thread.
using System.Collections.Generic;

namespace QueltEngine.AI
{
    public static partial class NavMeshBuilder
    {
        // The sources of the whole scene within the bounds.
        public static void CollectSources(Bounds includedWorldBounds, int includedLayerMask, NavMeshCollectGeometry geometry,
            int defaultArea, List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            NavMeshBuildSource[] sources = INTERNAL_CALL_CollectSourcesInternal(includedLayerMask, ref includedWorldBounds, null,
                true, geometry, defaultArea, markups.ToArray());
            results.Clear();
            results.AddRange(sources);
        }

        // The sources of the root's hierarchy (the whole scene for null).
        public static void CollectSources(Transform root, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
            List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            Bounds unused = new Bounds();
            NavMeshBuildSource[] sources = INTERNAL_CALL_CollectSourcesInternal(includedLayerMask, ref unused, root, false, geometry,
                defaultArea, markups.ToArray());
            results.Clear();
            results.AddRange(sources);
        }

        public static NavMeshData BuildNavMeshData(NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources,
            Bounds localBounds, Vector3 position, Quaternion rotation)
        {
            NavMeshData data = new NavMeshData(buildSettings.agentTypeID);
            data.position = position;
            data.rotation = rotation;
            UpdateNavMeshData(data, buildSettings, sources, localBounds);
            return data;
        }

        public static bool UpdateNavMeshData(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources,
            Bounds localBounds)
        {
            return INTERNAL_CALL_UpdateNavMeshDataListInternal(data, ref buildSettings, sources, ref localBounds);
        }

        // The results reach the data (and every surface placed from it) in a later frame.
        public static AsyncOperation UpdateNavMeshDataAsync(NavMeshData data, NavMeshBuildSettings buildSettings,
            List<NavMeshBuildSource> sources, Bounds localBounds)
        {
            return INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(data, ref buildSettings, sources, ref localBounds);
        }
    }
}
