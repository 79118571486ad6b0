// Render state that a draw of the visible renderers overrides: blending per target, rasterisation,
// depth and stencil, the stencil reference and the mask of which states override. A state map pairs
// a render type tag with a block (112 bytes an entry).
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetBlendState
    {
        public byte writeMask;
        public byte sourceColorBlendMode;
        public byte destinationColorBlendMode;
        public byte sourceAlphaBlendMode;
        public byte destinationAlphaBlendMode;
        public byte colorBlendOperation;
        public byte alphaBlendOperation;
        private byte padding;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BlendState
    {
        public RenderTargetBlendState blendState0;
        public RenderTargetBlendState blendState1;
        public RenderTargetBlendState blendState2;
        public RenderTargetBlendState blendState3;
        public RenderTargetBlendState blendState4;
        public RenderTargetBlendState blendState5;
        public RenderTargetBlendState blendState6;
        public RenderTargetBlendState blendState7;
        public byte separateMRTBlendStates;
        public byte alphaToMask;
        private short padding;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RasterState
    {
        public int cullingMode;
        public int offsetUnits;
        public float offsetFactor;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DepthState
    {
        public byte writeEnabled;
        private byte padding0;
        private short padding1;
        public int compareFunction;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct StencilState
    {
        public byte enabled;
        public byte readMask;
        public byte writeMask;
        private byte padding;
        public byte compareFunctionFront;
        public byte passOperationFront;
        public byte failOperationFront;
        public byte zFailOperationFront;
        public byte compareFunctionBack;
        public byte passOperationBack;
        public byte failOperationBack;
        public byte zFailOperationBack;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderStateBlock
    {
        public BlendState blendState;
        public RasterState rasterState;
        public DepthState depthState;
        public StencilState stencilState;
        public int stencilReference;
        /// Which of the states above override: 1 blend, 2 raster, 4 depth, 8 stencil.
        public int mask;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderStateMapping
    {
        private int renderTypeID;
        public RenderStateBlock stateBlock;

        public RenderStateMapping(string renderType, RenderStateBlock stateBlock)
        {
            renderTypeID = new ShaderPassName(renderType).id;
            this.stateBlock = stateBlock;
        }
    }
}
