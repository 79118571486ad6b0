// The project-wide rendering choices as scripts see them: the transparency sort, the light
// switches, the built-in shaders and the render pipeline asset.
using System;

namespace QueltEngine.Rendering
{
    public sealed partial class GraphicsSettings : Object
    {
        private GraphicsSettings() {}

        public static Vector3 transparencySortAxis
        {
            get { Vector3 value; INTERNAL_get_transparencySortAxis(out value); return value; }
            set { INTERNAL_set_transparencySortAxis(ref value); }
        }

        public static ScriptableObject renderPipelineAsset
        {
            get { return INTERNAL_renderPipelineAsset; }
            set { INTERNAL_renderPipelineAsset = value; }
        }

        /// Whether the define (0 .. 31) is set for the tier (0 .. 2); false outside those ranges.
        public static bool HasShaderDefine(int tier, int defineHash) { return HasShaderDefineImpl(tier, defineHash); }
    }
}
