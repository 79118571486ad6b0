// The project-wide rendering choices as scripts see them: the transparency sort, the light
// switches, the built-in shaders (by integer or typed kind and mode) and the render pipeline asset.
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

        // The built-in shader steps by their typed kind and mode; the integer forms are the bound calls.
        public static void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode) { SetShaderMode((int)type, (int)mode); }
        public static BuiltinShaderMode GetShaderMode(BuiltinShaderType type) { return (BuiltinShaderMode)GetShaderMode((int)type); }
        public static void SetCustomShader(BuiltinShaderType type, Shader shader) { SetCustomShader((int)type, shader); }
        public static Shader GetCustomShader(BuiltinShaderType type) { return GetCustomShader((int)type); }
    }

    /// The steps the engine draws with a built-in shader a project may replace.
    public enum BuiltinShaderType
    {
        DeferredShading = 0,
        DeferredReflections = 1,
        LegacyDeferredLighting = 2,
        ScreenSpaceShadows = 3,
        DepthNormals = 4,
        MotionVectors = 5,
        LightHalo = 6,
        LensFlare = 7,
    }

    /// 0 switches the step off; the others draw it with the stored shader.
    public enum BuiltinShaderMode
    {
        Disabled = 0,
        UseBuiltin = 1,
        UseCustom = 2,
    }
}
