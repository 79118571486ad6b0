// A light that a cull found visible, as the culling results list it: its type, final colour, the
// share of the view it covers, its matrix and range; the light itself is looked up by instance ID
// among the loaded objects only.
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    public enum VisibleLightFlags
    {
        None = 0,
        IntersectsNearPlane = 1,
        IntersectsFarPlane = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct VisibleLight
    {
        public LightType lightType;
        public Color finalColor;
        public Rect screenRect;
        public Matrix4x4 localToWorld;
        public float range;
        public float spotAngle;
        private int instanceId;
        public VisibleLightFlags flags;

        public Light light { get { return GetLightObject(instanceId); } }
    }
}
