// The skinned mesh renderer as scripts see it: the mesh, the bones, the quality and update flags,
// the local bounds and the blend-shape weights. The internal calls come from its binding table.
namespace QueltEngine
{
    public enum SkinQuality { Auto = 0, Bone1 = 1, Bone2 = 2, Bone4 = 4 }

    public partial class SkinnedMeshRenderer
    {
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
    }
}
