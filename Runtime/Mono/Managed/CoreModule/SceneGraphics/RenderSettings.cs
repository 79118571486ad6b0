// The scene-wide lighting state as scripts see it: fog, ambient light and probe, reflections,
// halos and flares, the skybox and the sun, with the modes they take. The colours and the probe
// cross by reference.
namespace QueltEngine
{
    public enum FogMode
    {
        Linear = 1,
        Exponential = 2,
        ExponentialSquared = 3,
    }

    public sealed partial class RenderSettings : Object
    {
        private RenderSettings() {}

        public static Color fogColor
        {
            get { Color value; INTERNAL_get_fogColor(out value); return value; }
            set { INTERNAL_set_fogColor(ref value); }
        }

        /// The flat ambient colour: the same field as ambientSkyColor.
        public static Color ambientLight
        {
            get { Color value; INTERNAL_get_ambientLight(out value); return value; }
            set { INTERNAL_set_ambientLight(ref value); }
        }

        public static Color ambientSkyColor
        {
            get { Color value; INTERNAL_get_ambientSkyColor(out value); return value; }
            set { INTERNAL_set_ambientSkyColor(ref value); }
        }

        public static Color ambientEquatorColor
        {
            get { Color value; INTERNAL_get_ambientEquatorColor(out value); return value; }
            set { INTERNAL_set_ambientEquatorColor(ref value); }
        }

        public static Color ambientGroundColor
        {
            get { Color value; INTERNAL_get_ambientGroundColor(out value); return value; }
            set { INTERNAL_set_ambientGroundColor(ref value); }
        }

        /// Stored only when some coefficient differs from the stored one by more than 0.00001.
        public static Rendering.SphericalHarmonicsL2 ambientProbe
        {
            get { Rendering.SphericalHarmonicsL2 value; INTERNAL_get_ambientProbe(out value); return value; }
            set { INTERNAL_set_ambientProbe(ref value); }
        }

        public static Color subtractiveShadowColor
        {
            get { Color value; INTERNAL_get_subtractiveShadowColor(out value); return value; }
            set { INTERNAL_set_subtractiveShadowColor(ref value); }
        }
    }
}

namespace QueltEngine.Rendering
{
    public enum AmbientMode
    {
        Skybox = 0,
        Trilight = 1,
        Flat = 3,
        Custom = 4,
    }

    public enum DefaultReflectionMode
    {
        Skybox = 0,
        Custom = 1,
    }
}
