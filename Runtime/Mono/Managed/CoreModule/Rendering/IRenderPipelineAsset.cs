// A render pipeline asset: the object the graphics settings name, which makes the pipeline that
// renders the cameras.
namespace QueltEngine.Experimental.Rendering
{
    public interface IRenderPipelineAsset
    {
        IRenderPipeline CreatePipeline();
    }
}
