// An explicit render pass of a pipeline's context: made with its size, samples and attachments,
// drawn into by sub-passes, ended when disposed. Each step is a command of the context.
using System;

namespace QueltEngine.Experimental.Rendering
{
    public class RenderPass : IDisposable
    {
        public int width { get; private set; }
        public int height { get; private set; }
        public int sampleCount { get; private set; }
        public RenderPassAttachment[] colorAttachments { get; private set; }
        public RenderPassAttachment depthAttachment { get; private set; }
        public ScriptableRenderContext context { get; private set; }

        public RenderPass(ScriptableRenderContext ctx, int w, int h, int samples, RenderPassAttachment[] colors,
            RenderPassAttachment depth = null)
        {
            width = w;
            height = h;
            sampleCount = samples;
            colorAttachments = colors;
            depthAttachment = depth;
            context = ctx;
            ScriptableRenderContext.BeginRenderPassInternal(ctx.m_Ptr, w, h, samples, colors, depth);
        }

        public void Dispose()
        {
            ScriptableRenderContext.EndRenderPassInternal(context.m_Ptr);
        }

        public class SubPass : IDisposable
        {
            public SubPass(RenderPass renderPass, RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth = false)
            {
                ScriptableRenderContext.BeginSubPassInternal(renderPass.context.m_Ptr, colors, inputs, readOnlyDepth);
            }

            public void Dispose()
            {
            }
        }
    }
}
