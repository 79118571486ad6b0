// A 2D physics material made by a script: the engine object is created behind the managed one
// while it is constructed.
namespace QueltEngine
{
    public sealed partial class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }
    }
}
