// The colliders as scripts see them: the argument of the trigger messages, and what a collision
// names as the other side. Their members come with the physics script bindings.
namespace QueltEngine
{
    public partial class Collider : Component {}

    public partial class BoxCollider : Collider {}

    public partial class SphereCollider : Collider {}

    public partial class CapsuleCollider : Collider {}

    public partial class MeshCollider : Collider {}
}
