// The link component as scripts see it; its calls are declared by the build from the navigation
// module's table. The link record names its owner by ID, looked up on demand.
namespace QueltEngine.AI
{
    public partial class OffMeshLink : Behaviour
    {
    }

    public partial struct OffMeshLinkData
    {
        public OffMeshLink offMeshLink { get { return GetOffMeshLinkInternal(m_InstanceID); } }
    }
}
