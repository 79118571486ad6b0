// A light component as scripts see it, with the enums its settings take. Its settings live in the
// engine's shared record of the light; the colour crosses by reference.
namespace QueltEngine
{
    public enum LightType
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
        Area = 3,
    }

    public enum LightShadows
    {
        None = 0,
        Hard = 1,
        Soft = 2,
    }

    public enum LightRenderMode
    {
        Auto = 0,
        ForcePixel = 1,
        ForceVertex = 2,
    }

    public sealed partial class Flare : Object
    {
    }

    public sealed partial class Light : Behaviour
    {
        public Color color
        {
            get
            {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
            set { INTERNAL_set_color(ref value); }
        }

        public void AddCommandBuffer(Rendering.LightEvent evt, Rendering.CommandBuffer buffer)
        {
            AddCommandBuffer(evt, buffer, Rendering.ShadowMapPass.All);
        }
    }
}

namespace QueltEngine.Rendering
{
    public enum LightShadowResolution
    {
        FromQualitySettings = -1,
        Low = 0,
        Medium = 1,
        High = 2,
        VeryHigh = 3,
    }

    public enum LightEvent
    {
        BeforeShadowMap = 0,
        AfterShadowMap = 1,
        BeforeScreenspaceMask = 2,
        AfterScreenspaceMask = 3,
        BeforeShadowMapPass = 4,
        AfterShadowMapPass = 5,
    }

    [System.Flags]
    public enum ShadowMapPass
    {
        PointlightPositiveX = 1 << 0,
        PointlightNegativeX = 1 << 1,
        PointlightPositiveY = 1 << 2,
        PointlightNegativeY = 1 << 3,
        PointlightPositiveZ = 1 << 4,
        PointlightNegativeZ = 1 << 5,
        DirectionalCascade0 = 1 << 6,
        DirectionalCascade1 = 1 << 7,
        DirectionalCascade2 = 1 << 8,
        DirectionalCascade3 = 1 << 9,
        Spotlight = 1 << 10,
        Pointlight = PointlightPositiveX | PointlightNegativeX | PointlightPositiveY | PointlightNegativeY | PointlightPositiveZ | PointlightNegativeZ,
        Directional = DirectionalCascade0 | DirectionalCascade1 | DirectionalCascade2 | DirectionalCascade3,
        All = Pointlight | Spotlight | Directional,
    }
}
