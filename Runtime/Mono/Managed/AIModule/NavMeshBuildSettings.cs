// How navigation data is built for one agent type: thirteen 4-byte fields and the debug flags, as
// the engine stores them (56 bytes).
using System.Runtime.InteropServices;

namespace QueltEngine.AI
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildDebugSettings
    {
        private byte m_Flags;

        public byte flags { get { return m_Flags; } set { m_Flags = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NavMeshBuildSettings
    {
        private int m_AgentTypeID;
        private float m_AgentRadius;
        private float m_AgentHeight;
        private float m_AgentSlope;
        private float m_AgentClimb;
        private float m_LedgeDropHeight;
        private float m_MaxJumpAcrossDistance;
        private float m_MinRegionArea;
        private int m_OverrideVoxelSize;
        private float m_VoxelSize;
        private int m_OverrideTileSize;
        private int m_TileSize;
        private int m_AccuratePlacement;
        private NavMeshBuildDebugSettings m_Debug;

        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
        public float agentRadius { get { return m_AgentRadius; } set { m_AgentRadius = value; } }
        public float agentHeight { get { return m_AgentHeight; } set { m_AgentHeight = value; } }
        public float agentSlope { get { return m_AgentSlope; } set { m_AgentSlope = value; } }
        public float agentClimb { get { return m_AgentClimb; } set { m_AgentClimb = value; } }
        public float ledgeDropHeight { get { return m_LedgeDropHeight; } set { m_LedgeDropHeight = value; } }
        public float maxJumpAcrossDistance { get { return m_MaxJumpAcrossDistance; } set { m_MaxJumpAcrossDistance = value; } }
        public float minRegionArea { get { return m_MinRegionArea; } set { m_MinRegionArea = value; } }
        public bool overrideVoxelSize { get { return m_OverrideVoxelSize != 0; } set { m_OverrideVoxelSize = value ? 1 : 0; } }
        public float voxelSize { get { return m_VoxelSize; } set { m_VoxelSize = value; } }
        public bool overrideTileSize { get { return m_OverrideTileSize != 0; } set { m_OverrideTileSize = value ? 1 : 0; } }
        public int tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public bool accuratePlacement { get { return m_AccuratePlacement != 0; } set { m_AccuratePlacement = value ? 1 : 0; } }
        public NavMeshBuildDebugSettings debug { get { return m_Debug; } set { m_Debug = value; } }

        // One message per problem a build would correct; none for usable settings.
        public string[] ValidationReport(Bounds buildBounds)
        {
            return INTERNAL_CALL_InternalValidationReport(ref this, ref buildBounds);
        }
    }
}
