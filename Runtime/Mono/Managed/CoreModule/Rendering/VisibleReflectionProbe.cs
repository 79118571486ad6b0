// A reflection probe that a cull found visible: its bounds, matrix, decode values, box settings
// and importance; the probe and its texture are looked up by instance ID among the loaded objects
// only.
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct VisibleReflectionProbe
    {
        public Bounds bounds;
        public Matrix4x4 localToWorld;
        public Vector4 hdr;
        public Vector3 center;
        public float blendDistance;
        public int importance;
        public int boxProjection;
        private int instanceId;
        private int textureId;

        public Texture texture { get { return GetTextureObject(textureId); } }
        public ReflectionProbe probe { get { return GetReflectionProbeObject(instanceId); } }
    }
}
