// The records of a run-time build: one source per piece of geometry or shape (92 bytes) and the
// markups that override the area of, or leave out, whole hierarchies when sources are collected
// (16 bytes), both as the engine reads them.
using System.Runtime.InteropServices;

namespace QueltEngine.AI
{
    public enum NavMeshBuildSourceShape
    {
        Mesh = 0,
        Terrain = 1,
        Box = 2,
        Sphere = 3,
        Capsule = 4,
        ModifierBox = 5,
    }

    public enum NavMeshCollectGeometry
    {
        RenderMeshes = 0,
        PhysicsColliders = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NavMeshBuildSource
    {
        private Matrix4x4 m_Transform;
        private Vector3 m_Size;
        private NavMeshBuildSourceShape m_Shape;
        private int m_Area;
        private int m_InstanceID;
        private int m_ComponentID;

        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector3 size { get { return m_Size; } set { m_Size = value; } }
        public NavMeshBuildSourceShape shape { get { return m_Shape; } set { m_Shape = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }

        // The mesh of a mesh source, the terrain data of a terrain source.
        public Object sourceObject
        {
            get { return InternalGetObject(m_InstanceID); }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }

        public Component component
        {
            get { return InternalGetComponent(m_ComponentID); }
            set { m_ComponentID = value != null ? value.GetInstanceID() : 0; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct NavMeshBuildMarkup
    {
        private int m_OverrideArea;
        private int m_Area;
        private int m_IgnoreFromBuild;
        private int m_InstanceID;

        public bool overrideArea { get { return m_OverrideArea != 0; } set { m_OverrideArea = value ? 1 : 0; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public bool ignoreFromBuild { get { return m_IgnoreFromBuild != 0; } set { m_IgnoreFromBuild = value ? 1 : 0; } }

        // The hierarchy the markup applies to.
        public Transform root
        {
            get { return InternalGetRootGO(m_InstanceID); }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }
    }
}
