// Navigation data of one agent type: made by scripts (empty, then built by the NavMeshBuilder) or
// loaded with a scene, and placed into the navigation mesh with NavMesh.AddNavMeshData.
namespace QueltEngine.AI
{
    public sealed partial class NavMeshData : Object
    {
        public NavMeshData() : this(0)
        {
        }

        public NavMeshData(int agentTypeID)
        {
            Internal_Create(this, agentTypeID);
        }

        public Bounds sourceBounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_sourceBounds(out value);
                return value;
            }
        }

        // Read when the data is next added: a surface already placed stays where it is.
        public Vector3 position
        {
            get
            {
                Vector3 value;
                INTERNAL_get_position(out value);
                return value;
            }
            set { INTERNAL_set_position(ref value); }
        }

        public Quaternion rotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotation(out value);
                return value;
            }
            set { INTERNAL_set_rotation(ref value); }
        }
    }
}
