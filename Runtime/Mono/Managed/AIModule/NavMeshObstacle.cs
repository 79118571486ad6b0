// The obstacle as scripts see it: its vector properties over the internal calls, whose
// declarations the build generates from the navigation module's table.
namespace QueltEngine.AI
{
    public enum NavMeshObstacleShape
    {
        Capsule = 0,
        Box = 1,
    }

    public partial class NavMeshObstacle : Behaviour
    {
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }

        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }
}
