// The render pipeline's context a frame records into: draws of the visible renderers, shadow
// casters, command buffers, camera set-ups and skyboxes, and explicit render passes, all played
// back on Submit. The pipeline hands scripts a context with its native command list.
using System;
using System.Collections.Generic;

namespace QueltEngine.Experimental.Rendering
{
    public partial struct ScriptableRenderContext
    {
        internal IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr)
        {
            m_Ptr = ptr;
        }

        public void Submit()
        {
            Submit_Internal();
        }

        public void DrawRenderers(ref DrawRendererSettings settings)
        {
            DrawRenderers_Internal(ref settings);
        }

        public void DrawRenderers(ref DrawRendererSettings settings, RenderStateBlock stateBlock)
        {
            INTERNAL_CALL_DrawRenderersWithState_Internal(ref this, ref settings, ref stateBlock);
        }

        public void DrawRenderers(ref DrawRendererSettings settings, List<RenderStateMapping> stateMap)
        {
            if (stateMap == null)
                throw new ArgumentNullException("stateMap");
            DrawRenderersWithStateMap_Internal(ref settings, (RenderStateMapping[])ExtractArrayFromList(stateMap), stateMap.Count);
        }

        public void DrawShadows(ref DrawShadowsSettings settings)
        {
            DrawShadows_Internal(ref settings);
        }

        public void ExecuteCommandBuffer(QueltEngine.Rendering.CommandBuffer commandBuffer)
        {
            ExecuteCommandBuffer_Internal(commandBuffer);
        }

        public void SetupCameraProperties(Camera camera)
        {
            SetupCameraProperties_Internal(camera);
        }

        public void DrawSkybox(Camera camera)
        {
            DrawSkybox_Internal(camera);
        }
    }
}
