// The rigid body as scripts see it. Its members come with the physics script bindings.
namespace QueltEngine
{
    public partial class Rigidbody : Component {}
}
