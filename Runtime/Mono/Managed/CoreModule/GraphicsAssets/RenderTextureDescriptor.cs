// The shape of a render texture as scripts describe it: eleven 32-bit fields in the engine's own
// order, so that a descriptor crosses to the engine as it is. The flag bits are kept in one word.
using System.Runtime.InteropServices;
using QueltEngine.Rendering;

namespace QueltEngine
{
    public enum RenderTextureMemoryless { None = 0, Color = 1, Depth = 2, MSAA = 4 }

    public enum VRTextureUsage { None = 0, OneEye = 1, TwoEyes = 2 }

    public enum RenderTextureReadWrite { Default = 0, Linear = 1, sRGB = 2 }

    public enum ShadowSamplingMode { CompareDepths = 0, RawDepth = 1, None = 2 }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTextureDescriptor
    {
        const uint kUseMipMap = 1u;
        const uint kAutoGenerateMips = 2u;
        const uint kSRGB = 4u;
        const uint kEnableRandomWrite = 16u;

        int m_Width;
        int m_Height;
        int m_MSAASamples;
        int m_VolumeDepth;
        RenderTextureFormat m_ColorFormat;
        int m_DepthFormat;
        TextureDimension m_Dimension;
        ShadowSamplingMode m_ShadowSamplingMode;
        VRTextureUsage m_VRUsage;
        uint m_Flags;
        RenderTextureMemoryless m_MemoryLess;

        public RenderTextureDescriptor(int width, int height, RenderTextureFormat colorFormat = RenderTextureFormat.Default, int depthBufferBits = 0)
        {
            m_Width = width;
            m_Height = height;
            m_MSAASamples = 1;
            m_VolumeDepth = 1;
            m_ColorFormat = colorFormat;
            m_DepthFormat = 0;
            m_Dimension = TextureDimension.Tex2D;
            m_ShadowSamplingMode = ShadowSamplingMode.None;
            m_VRUsage = VRTextureUsage.None;
            m_Flags = kAutoGenerateMips;
            m_MemoryLess = RenderTextureMemoryless.None;
            this.depthBufferBits = depthBufferBits;
        }

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int msaaSamples { get { return m_MSAASamples; } set { m_MSAASamples = value; } }
        public int volumeDepth { get { return m_VolumeDepth; } set { m_VolumeDepth = value; } }
        public RenderTextureFormat colorFormat { get { return m_ColorFormat; } set { m_ColorFormat = value; } }
        public TextureDimension dimension { get { return m_Dimension; } set { m_Dimension = value; } }
        public ShadowSamplingMode shadowSamplingMode { get { return m_ShadowSamplingMode; } set { m_ShadowSamplingMode = value; } }
        public VRTextureUsage vrUsage { get { return m_VRUsage; } set { m_VRUsage = value; } }
        public RenderTextureMemoryless memoryless { get { return m_MemoryLess; } set { m_MemoryLess = value; } }

        /// Bits 0, 16 and 24 and their depth formats none, 16-bit and 24-bit (more than 16 bits is 24).
        public int depthBufferBits
        {
            get { return m_DepthFormat == 1 ? 16 : m_DepthFormat == 2 ? 24 : 0; }
            set { m_DepthFormat = value <= 0 ? 0 : value <= 16 ? 1 : 2; }
        }

        public bool useMipMap { get { return Flag(kUseMipMap); } set { SetFlag(kUseMipMap, value); } }
        public bool autoGenerateMips { get { return Flag(kAutoGenerateMips); } set { SetFlag(kAutoGenerateMips, value); } }
        public bool sRGB { get { return Flag(kSRGB); } set { SetFlag(kSRGB, value); } }
        public bool enableRandomWrite { get { return Flag(kEnableRandomWrite); } set { SetFlag(kEnableRandomWrite, value); } }

        bool Flag(uint bit) { return (m_Flags & bit) != 0; }
        void SetFlag(uint bit, bool value) { m_Flags = value ? (m_Flags | bit) : (m_Flags & ~bit); }
    }
}
