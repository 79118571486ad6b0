// A reflection probe as scripts see it, with the enums its settings take; its box, background
// colour, bounds and decode values cross by reference.
namespace QueltEngine.Rendering
{
    public enum ReflectionProbeType
    {
        Cube = 0,
        Card = 1,
    }

    public enum ReflectionProbeClearFlags
    {
        Skybox = 1,
        SolidColor = 2,
    }

    public enum ReflectionProbeMode
    {
        Baked = 0,
        Realtime = 1,
        Custom = 2,
    }

    public enum ReflectionProbeRefreshMode
    {
        OnAwake = 0,
        EveryFrame = 1,
        ViaScripting = 2,
    }

    public enum ReflectionProbeTimeSlicingMode
    {
        AllFacesAtOnce = 0,
        IndividualFaces = 1,
        NoTimeSlicing = 2,
    }
}

namespace QueltEngine
{
    public sealed partial class ReflectionProbe : Behaviour
    {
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

        public Color backgroundColor
        {
            get
            {
                Color value;
                INTERNAL_get_backgroundColor(out value);
                return value;
            }
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public Bounds bounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_bounds(out value);
                return value;
            }
        }

        public Vector4 textureHDRDecodeValues
        {
            get
            {
                Vector4 value;
                INTERNAL_get_textureHDRDecodeValues(out value);
                return value;
            }
        }

        public static Vector4 defaultTextureHDRDecodeValues
        {
            get
            {
                Vector4 value;
                INTERNAL_get_defaultTextureHDRDecodeValues(out value);
                return value;
            }
        }
    }
}
