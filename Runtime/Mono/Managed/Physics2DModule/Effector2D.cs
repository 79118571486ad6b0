// The 2D effectors and constant 2D force as scripts see them: the selections and modes their
// settings take and the vector properties over the internal calls, whose declarations the build
// generates from the 2D physics family's binding table.
namespace QueltEngine
{
    public enum EffectorSelection2D
    {
        Rigidbody = 0,
        Collider = 1,
    }

    public enum EffectorForceMode2D
    {
        Constant = 0,
        InverseLinear = 1,
        InverseSquared = 2,
    }

    public partial class PhysicsUpdateBehaviour2D : Behaviour
    {
    }

    public partial class ConstantForce2D : PhysicsUpdateBehaviour2D
    {
        public Vector2 force
        {
            get { Vector2 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }

        public Vector2 relativeForce
        {
            get { Vector2 value; INTERNAL_get_relativeForce(out value); return value; }
            set { INTERNAL_set_relativeForce(ref value); }
        }
    }
}
