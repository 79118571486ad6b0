// The navigation mesh as scripts see it: queries, area costs, surfaces and links placed at run
// time, agent types and the crowd's global settings. The engine calls the pre-update hook at the
// start of every frame's navigation work, before agents move.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.AI
{
    // A run-time link: nine 4-byte fields, as the engine reads them.
    [StructLayout(LayoutKind.Sequential)]
    public struct LinkDescription
    {
        private Vector3 m_StartPosition;
        private Vector3 m_EndPosition;
        private float m_CostModifier;
        private int m_Bidirectional;
        private float m_Width;
        private int m_Area;
        private int m_AgentTypeID;

        public Vector3 startPosition { get { return m_StartPosition; } set { m_StartPosition = value; } }
        public Vector3 endPosition { get { return m_EndPosition; } set { m_EndPosition = value; } }
        // Below 0: the area's own cost.
        public float costModifier { get { return m_CostModifier; } set { m_CostModifier = value; } }
        public bool bidirectional { get { return m_Bidirectional != 0; } set { m_Bidirectional = value ? 1 : 0; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
    }

    // The whole mesh as triangles: three vertex indices and one area per triangle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshTriangulation
    {
        // The engine fills the three arrays, in this order.
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    public static partial class NavMesh
    {
        public const int AllAreas = -1;

        public delegate void OnNavMeshPreUpdate();

        public static OnNavMeshPreUpdate onPreUpdate;

        private static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out QueryHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out QueryHit hit, int agentTypeID, int areaMask)
        {
            return INTERNAL_CALL_RaycastFilter(ref sourcePosition, ref targetPosition, out hit, agentTypeID, areaMask);
        }

        // Areas are priced by the project's area costs.
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }

        // Areas past the given costs cost 1.
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, NavMeshPath path, int agentTypeID, int areaMask, float[] costs)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathFilterInternal(ref sourcePosition, ref targetPosition, path, agentTypeID, areaMask, costs);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out QueryHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out QueryHit hit, int agentTypeID, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdgeFilter(ref sourcePosition, out hit, agentTypeID, areaMask);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out QueryHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out QueryHit hit, float maxDistance, int agentTypeID, int areaMask)
        {
            return INTERNAL_CALL_SamplePositionFilter(ref sourcePosition, out hit, maxDistance, agentTypeID, areaMask);
        }

        public static NavMeshTriangulation CalculateTriangulation()
        {
            return TriangulateInternal();
        }

        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }

        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }

        // Surfaces: the handle is 0 when the data could not be placed.
        public static int AddNavMeshData(NavMeshData navMeshData)
        {
            return AddNavMeshDataInternal(navMeshData);
        }

        public static int AddNavMeshData(NavMeshData navMeshData, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_AddNavMeshDataTransformedInternal(navMeshData, ref position, ref rotation);
        }

        public static void RemoveNavMeshData(int handle)
        {
            RemoveNavMeshDataInternal(handle);
        }

        public static bool IsValidNavMeshData(int handle)
        {
            return IsValidNavMeshDataHandle(handle);
        }

        public static Object GetNavMeshDataOwner(int handle)
        {
            return InternalGetOwner(handle);
        }

        public static bool SetNavMeshDataOwner(int handle, Object owner)
        {
            return InternalSetOwner(handle, owner != null ? owner.GetInstanceID() : 0);
        }

        // Links: the handle is 0 when the link could not be placed.
        public static int AddLink(LinkDescription link, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_AddLinkInternal(ref link, ref position, ref rotation);
        }

        public static void RemoveLink(int handle)
        {
            RemoveLinkInternal(handle);
        }

        public static bool IsValidLink(int handle)
        {
            return IsValidLinkHandle(handle);
        }

        public static Object GetLinkOwner(int handle)
        {
            return InternalGetLinkOwner(handle);
        }

        public static bool SetLinkOwner(int handle, Object owner)
        {
            return InternalSetLinkOwner(handle, owner != null ? owner.GetInstanceID() : 0);
        }

        // Agent types: an unknown ID or index gives the default record with agentTypeID -1.
        public static NavMeshBuildSettings CreateSettings()
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_CreateSettings(out settings);
            return settings;
        }

        public static NavMeshBuildSettings GetSettingsByID(int agentTypeID)
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_GetSettingsByID(agentTypeID, out settings);
            return settings;
        }

        public static NavMeshBuildSettings GetSettingsByIndex(int index)
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_GetSettingsByIndex(index, out settings);
            return settings;
        }
    }
}
