// A render pipeline: renders the cameras of each engine call by recording into the call's context.
using System;

namespace QueltEngine.Experimental.Rendering
{
    public interface IRenderPipeline : IDisposable
    {
        bool disposed { get; }

        void Render(ScriptableRenderContext renderContext, Camera[] cameras);
    }
}
