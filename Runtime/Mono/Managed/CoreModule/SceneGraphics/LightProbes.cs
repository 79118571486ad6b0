// A scene's baked light probes as scripts see them, and the probe interpolated at a point.
namespace QueltEngine
{
    public sealed partial class LightProbes : Object
    {
        private LightProbes() {}

        /// The probe at `position`: blended from the scene's light probes, starting from the cell
        /// `renderer` was last lit from (null: none); the ambient probe where there is no cell.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out Rendering.SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }
    }
}
