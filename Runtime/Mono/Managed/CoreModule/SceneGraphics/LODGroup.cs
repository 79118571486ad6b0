// A group of renderers drawn at one of several detail levels, chosen by the group's size on
// screen; the levels cross as LOD structs.
namespace QueltEngine
{
    // Mode 2 fades each level by position and cross-fades the last mesh level into a billboard.
    public enum LODFadeMode
    {
        None = 0,
        CrossFade = 1,
        BillboardCrossFade = 2,
    }

    public partial class LODGroup : Component
    {
        public Vector3 localReferencePoint
        {
            get
            {
                Vector3 value;
                INTERNAL_get_localReferencePoint(out value);
                return value;
            }
            set { INTERNAL_set_localReferencePoint(ref value); }
        }
    }
}
