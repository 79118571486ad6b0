// An occlusion area as scripts see it: its centre and size cross by reference.
namespace QueltEngine
{
    public sealed partial class OcclusionArea : Component
    {
        public Vector3 center
        {
            get
            {
                Vector3 value;
                INTERNAL_get_center(out value);
                return value;
            }
            set { INTERNAL_set_center(ref value); }
        }

        public Vector3 size
        {
            get
            {
                Vector3 value;
                INTERNAL_get_size(out value);
                return value;
            }
            set { INTERNAL_set_size(ref value); }
        }
    }
}
