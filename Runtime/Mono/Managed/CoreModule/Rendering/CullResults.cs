// What a scripted cull of the scene found: the visible lights on screen, the off-screen vertex
// lights, the visible reflection probes, and the engine's results, which the render context that
// culled keeps until it goes; every question below asks those.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct CullResults
    {
        public VisibleLight[] visibleLights;
        public VisibleLight[] visibleOffscreenVertexLights;
        public VisibleReflectionProbe[] visibleReflectionProbes;
        internal IntPtr cullResults;

        public static bool GetCullingParameters(Camera camera, out ScriptableCullingParameters cullingParameters)
        {
            return GetCullingParameters_Internal(camera, out cullingParameters);
        }

        public static CullResults Cull(ref ScriptableCullingParameters parameters, ScriptableRenderContext renderLoop)
        {
            CullResults results;
            INTERNAL_CALL_Internal_Cull(ref parameters, ref renderLoop, out results);
            return results;
        }

        public static bool Cull(Camera camera, ScriptableRenderContext renderLoop, out CullResults results)
        {
            ScriptableCullingParameters parameters;
            if (!GetCullingParameters(camera, out parameters))
            {
                results = new CullResults();
                return false;
            }
            results = Cull(ref parameters, renderLoop);
            return true;
        }

        public bool GetShadowCasterBounds(int lightIndex, out Bounds outBounds)
        {
            return GetShadowCasterBounds(cullResults, lightIndex, out outBounds);
        }

        public int GetLightIndicesCount()
        {
            return GetLightIndicesCount(cullResults);
        }

        public void FillLightIndices(ComputeBuffer computeBuffer)
        {
            FillLightIndices(cullResults, computeBuffer);
        }

        public int[] GetLightIndexMap()
        {
            return GetLightIndexMap(cullResults);
        }

        public void SetLightIndexMap(int[] mapping)
        {
            SetLightIndexMap(cullResults, mapping);
        }

        public bool ComputeSpotShadowMatricesAndCullingPrimitives(int activeLightIndex, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
            out ShadowSplitData shadowSplitData)
        {
            return ComputeSpotShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, out viewMatrix, out projMatrix,
                out shadowSplitData);
        }

        public bool ComputePointShadowMatricesAndCullingPrimitives(int activeLightIndex, CubemapFace cubemapFace, float fovBias,
            out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return ComputePointShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, cubemapFace, fovBias, out viewMatrix,
                out projMatrix, out shadowSplitData);
        }

        public bool ComputeDirectionalShadowMatricesAndCullingPrimitives(int activeLightIndex, int splitIndex, int splitCount,
            Vector3 splitRatio, int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
            out ShadowSplitData shadowSplitData)
        {
            return INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, splitIndex, splitCount,
                ref splitRatio, shadowResolution, shadowNearPlaneOffset, out viewMatrix, out projMatrix, out shadowSplitData);
        }
    }
}
