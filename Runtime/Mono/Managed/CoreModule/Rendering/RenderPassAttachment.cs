// One attachment of an explicit render pass: how it is loaded, stored, resolved and cleared. An
// engine object made by its constructor.
namespace QueltEngine.Experimental.Rendering
{
    public sealed partial class RenderPassAttachment : Object
    {
        public RenderPassAttachment(RenderTextureFormat fmt)
        {
            Internal_CreateAttachment(this);
            format = fmt;
        }

        public QueltEngine.Rendering.RenderTargetIdentifier loadStoreTarget
        {
            get { QueltEngine.Rendering.RenderTargetIdentifier value; get_loadStoreTarget_Injected(out value); return value; }
            set { set_loadStoreTarget_Injected(ref value); }
        }

        public QueltEngine.Rendering.RenderTargetIdentifier resolveTarget
        {
            get { QueltEngine.Rendering.RenderTargetIdentifier value; get_resolveTarget_Injected(out value); return value; }
            set { set_resolveTarget_Injected(ref value); }
        }

        public Color clearColor
        {
            get { Color value; get_clearColor_Injected(out value); return value; }
            set { set_clearColor_Injected(ref value); }
        }
    }
}
