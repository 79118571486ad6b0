// Where the engine hands its cameras to the active render pipeline: the asset named by the
// graphics settings makes the pipeline once, and the pipeline renders each call's cameras into
// the context the engine passes by address. Replacing the asset disposes the pipeline it made.
using System;

namespace QueltEngine.Experimental.Rendering
{
    public static class RenderPipelineManager
    {
        static IRenderPipelineAsset s_CurrentAsset;

        public static IRenderPipeline currentPipeline { get; private set; }

        static void CleanupRenderPipeline()
        {
            if (currentPipeline != null && !currentPipeline.disposed)
                currentPipeline.Dispose();
            currentPipeline = null;
            s_CurrentAsset = null;
        }

        // The asset arrives as the object the settings name: one that is no pipeline asset renders nothing.
        static void DoRenderLoop_Internal(object asset, Camera[] cameras, IntPtr context)
        {
            if (!PrepareRenderPipeline(asset as IRenderPipelineAsset))
                return;
            currentPipeline.Render(new ScriptableRenderContext(context), cameras);
        }

        static bool PrepareRenderPipeline(IRenderPipelineAsset asset)
        {
            if (!ReferenceEquals(s_CurrentAsset, asset))
            {
                CleanupRenderPipeline();
                s_CurrentAsset = asset;
            }
            if (s_CurrentAsset != null && (currentPipeline == null || currentPipeline.disposed))
                currentPipeline = s_CurrentAsset.CreatePipeline();
            return currentPipeline != null;
        }
    }
}
