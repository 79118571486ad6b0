// The render texture as scripts see it: made with its size, depth bits and format, changed freely
// until its device surfaces exist, taken from and given back to the temporary pool, and selected
// as the active target. The internal calls come from the render texture's binding table.
using System;
using QueltEngine.Rendering;

namespace QueltEngine
{
    public partial class RenderTexture
    {
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            Internal_SetSRGBReadWrite(this, readWrite == RenderTextureReadWrite.sRGB);
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
            : this(width, height, depth, format, RenderTextureReadWrite.Default) {}

        public RenderTexture(int width, int height, int depth)
            : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}

        public RenderTexture(RenderTextureDescriptor desc)
        {
            Internal_CreateRenderTexture(this);
            descriptor = desc;
        }

        // Wrappers the engine makes for its own textures run no constructor.
        protected internal RenderTexture() {}

        public override int width
        {
            get { return Internal_GetWidth(this); }
            set { Internal_SetWidth(this, value); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
            set { Internal_SetHeight(this, value); }
        }

        public override TextureDimension dimension
        {
            get { return Internal_GetDimension(this); }
            set { Internal_SetDimension(this, value); }
        }

        public VRTextureUsage vrUsage
        {
            get { return Internal_GetVRUsage(this); }
            set { Internal_SetVRUsage(this, value); }
        }

        public RenderTextureDescriptor descriptor
        {
            get { RenderTextureDescriptor value; INTERNAL_CALL_GetDescriptor(this, out value); return value; }
            set { INTERNAL_CALL_SetRenderTextureDescriptor(this, ref value); }
        }

        public RenderBuffer colorBuffer
        {
            get { RenderBuffer value; GetColorBuffer(out value); return value; }
        }

        public RenderBuffer depthBuffer
        {
            get { RenderBuffer value; GetDepthBuffer(out value); return value; }
        }

        public static RenderTexture GetTemporary(RenderTextureDescriptor desc)
        {
            return INTERNAL_CALL_GetTemporary_Internal(ref desc);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer = 0,
            RenderTextureFormat format = RenderTextureFormat.Default, RenderTextureReadWrite readWrite = RenderTextureReadWrite.Default,
            int antiAliasing = 1)
        {
            RenderTextureDescriptor desc = new RenderTextureDescriptor(width, height, format, depthBuffer);
            desc.depthBufferBits = depthBuffer;
            desc.msaaSamples = antiAliasing;
            desc.sRGB = readWrite == RenderTextureReadWrite.sRGB;
            return GetTemporary(desc);
        }

        public bool Create() { return INTERNAL_CALL_Create(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        public void GenerateMips() { INTERNAL_CALL_GenerateMips(this); }

        public IntPtr GetNativeDepthBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeDepthBufferPtr(this, out value);
            return value;
        }
    }
}
