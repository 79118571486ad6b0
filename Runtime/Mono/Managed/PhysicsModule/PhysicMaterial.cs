// The physic material asset as scripts see it. Its members come with the physics script bindings.
namespace QueltEngine
{
    public partial class PhysicMaterial : Object {}
}
