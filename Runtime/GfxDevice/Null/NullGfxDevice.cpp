#include "Runtime/GfxDevice/Null/NullGfxDevice.h"

#include <limits>
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/Memory/Allocation.h"

// What the null device keeps: the render targets last set (so the active-surface queries answer
// what a caller set), the frame flag and the backface mode. Everything that would reach a
// graphics API does nothing; queries answer 0, false or null, except the viewport and scissor
// (a 1 x 1 rectangle at the origin) and the success answers of surface creation and read-back.

namespace
{
// The window surfaces every null device shares: no texture, 0 x 0, one sample, 2D, back buffer.
RenderSurface MakeNullWindowSurface(bool color)
{
    RenderSurface surface{};
    surface.m_Samples = 1;
    surface.m_Dimension = 2;
    surface.m_BackBuffer = true;
    surface.m_ColorSurface = color;
    return surface;
}
RenderSurface s_NullWindowColorSurface = MakeNullWindowSurface(true);
RenderSurface s_NullWindowDepthSurface = MakeNullWindowSurface(false);

// The one state object of each kind, whatever the description asks: the default description.
const DeviceBlendState s_NullBlendState{};
const DeviceDepthState s_NullDepthState{};
const DeviceStencilState s_NullStencilState{};
const DeviceRasterState s_NullRasterState{};

constexpr RectInt kNullViewport = {0, 0, 1, 1};
constexpr size_t kNullRenderSurfaceSize = 32;
constexpr int32_t kMaxNullColorSurfaces = 8;
} // namespace

NullGfxDevice::NullGfxDevice() : ThreadCapableGfxDevice(kMemGfxDevice)
{
    InvalidateState();
    ResetFrameStats();
    m_Context.m_GlobalDepthBias = 0.0f;
    m_Context.m_GlobalSlopeDepthBias = 0.0f;
    m_BackBufferColor = &s_NullWindowColorSurface;
    m_BackBufferDepth = &s_NullWindowDepthSurface;
    m_Renderer = kGfxRendererNull;
    m_Context.m_StateDirty = true;
    m_MaxBufferedFrames = -1;
}

void* NullGfxDevice::operator new(size_t size)
{
    return AllocateMemory(size, alignof(NullGfxDevice), kMemGfxDevice);
}

void NullGfxDevice::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

NullGfxDevice::~NullGfxDevice()
{
    DestroyDynamicVBO();
    ReleaseSharedResources();
}

void NullGfxDevice::Clear(uint32_t, const ColorRGBAf&, float, uint32_t) {}
void NullGfxDevice::SetInvertProjectionMatrix(bool) {}

const DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    return &s_NullBlendState;
}

const DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return &s_NullDepthState;
}

const DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return &s_NullStencilState;
}

const DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return &s_NullRasterState;
}

void NullGfxDevice::SetBlendState(const DeviceBlendState*) {}
void NullGfxDevice::SetRasterState(const DeviceRasterState*) {}
void NullGfxDevice::SetDepthState(const DeviceDepthState*) {}
void NullGfxDevice::SetStencilState(const DeviceStencilState*, int32_t) {}
void NullGfxDevice::SetStencilRef(int32_t) {}
void NullGfxDevice::SetSRGBWrite(bool) {}

bool NullGfxDevice::GetSRGBWrite()
{
    return false;
}

void NullGfxDevice::SetUserBackfaceMode(bool enable)
{
    m_Context.m_UserBackfaceMode = enable;
    m_Context.m_StateDirty = true;
}

void NullGfxDevice::SetForceCullMode(int32_t) {}
void NullGfxDevice::SetWireframe(bool) {}

bool NullGfxDevice::GetWireframe()
{
    return false;
}

void NullGfxDevice::SetOddNegativeScale(bool) {}
void NullGfxDevice::SetViewport(const RectInt&) {}

RectInt NullGfxDevice::GetViewport()
{
    return kNullViewport;
}

void NullGfxDevice::SetScissorRect(const RectInt&) {}
void NullGfxDevice::DisableScissor() {}

bool NullGfxDevice::IsScissorEnabled()
{
    return false;
}

RectInt NullGfxDevice::GetScissorRect()
{
    return kNullViewport;
}

void NullGfxDevice::SetTextures(int32_t, int32_t, const GfxTextureBinding*) {}
void NullGfxDevice::SetTextureParams(TextureID, int32_t, const GfxTextureSamplerSettings&) {}
void NullGfxDevice::ApplyPropertiesToCurrentProgram(const ShaderParameterSheet&) {}
// Accepted silently: with nothing to draw there is nothing the threadable path would do better.
void NullGfxDevice::SetShadersMainThread(const ShaderStagePrograms&, const ShaderParameterSheet*, const ShaderParameterSheet*) {}

bool NullGfxDevice::IsShaderActive(int32_t)
{
    return false;
}

// Every program type is usable here: a plain program with no device data stands for it.
GpuProgram* NullGfxDevice::CreateGpuProgram(int32_t, const void*, size_t, GpuProgramCreationRecord&)
{
    return new GpuProgram();
}

// Immediate drawing has nothing to draw into.
void NullGfxDevice::ImmediateVertex(float, float, float) {}
void NullGfxDevice::ImmediateNormal(float, float, float) {}
void NullGfxDevice::ImmediateColor(float, float, float, float) {}
void NullGfxDevice::ImmediateTexCoordAll(float, float, float) {}
void NullGfxDevice::ImmediateTexCoord(int32_t, float, float, float) {}
void NullGfxDevice::ImmediateBegin(int32_t, int32_t) {}
void NullGfxDevice::ImmediateEnd() {}

void NullGfxDevice::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    subProgram->ReleaseDeviceParts(this);
    delete subProgram;
}

// A buffer keeps only its description: nothing is ever drawn from it.
GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t)
{
    void* block = AllocateMemory(sizeof(GfxBuffer), alignof(GfxBuffer), kMemGfxDevice);
    GfxBuffer* buffer = new (block) GfxBuffer();
    buffer->m_Desc = desc;
    RegisterBuffer(buffer);
    return buffer;
}

void NullGfxDevice::UpdateBuffer(GfxBuffer*, const void*, uint32_t) {}

void* NullGfxDevice::BeginBufferWrite(GfxBuffer*, size_t, size_t)
{
    return nullptr;
}

void NullGfxDevice::EndBufferWrite(GfxBuffer*, size_t) {}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    buffer->~GfxBuffer();
    FreeMemory(buffer, kMemGfxDevice);
}

void NullGfxDevice::ResolveColorSurface(RenderSurface*, RenderSurface*) {}
void NullGfxDevice::DiscardContents(RenderSurface*) {}

RenderSurface* NullGfxDevice::GetActiveRenderColorSurface(int32_t index)
{
    RenderSurface* surface = index >= 0 && index < kMaxNullColorSurfaces ? m_ActiveColorSurfaces[index] : nullptr;
    return surface != nullptr ? surface : m_BackBufferColor;
}

RenderSurface* NullGfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveDepthSurface != nullptr ? m_ActiveDepthSurface : m_BackBufferDepth;
}

int32_t NullGfxDevice::GetActiveRenderColorSurfaceCount()
{
    return m_ActiveColorCount;
}

size_t NullGfxDevice::GetRenderSurfaceSize(bool)
{
    return kNullRenderSurfaceSize;
}

bool NullGfxDevice::CreateColorSurfacePlatform(RenderSurface*, int32_t)
{
    return true;
}

bool NullGfxDevice::CreateDepthSurfacePlatform(RenderSurface*, int32_t)
{
    return true;
}

void NullGfxDevice::DestroyRenderSurfacePlatform(RenderSurface*) {}
void NullGfxDevice::UploadTexture2D(TextureID, int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {}
void NullGfxDevice::UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void NullGfxDevice::UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int32_t, int32_t, int32_t, uint32_t) {}
void NullGfxDevice::UploadTexture3D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void NullGfxDevice::DeleteTexture(TextureID) {}

// Deferred, as OpenGL: the frame is "presented" at the start of the next one.
int32_t NullGfxDevice::GetPresentTiming()
{
    return 0;
}

void NullGfxDevice::BeginFrame()
{
    m_Context.m_InsideFrame = true;
    m_Context.m_StateDirty = true;
}

void NullGfxDevice::EndFrame()
{
    m_Context.m_InsideFrame = false;
    m_Context.m_StateDirty = true;
}

void NullGfxDevice::PresentFrame() {}

bool NullGfxDevice::IsValidState()
{
    return true;
}

void NullGfxDevice::FinishRendering() {}

bool NullGfxDevice::CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*)
{
    return true;
}

bool NullGfxDevice::ReadbackImage(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t)
{
    return true;
}

void NullGfxDevice::GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int32_t, int32_t, int32_t, int32_t) {}
void NullGfxDevice::BeforeDrawCall() {}

TransientGeometryBuffer* NullGfxDevice::CreateDynamicVBO()
{
    return new SystemMemoryTransientGeometryBuffer(*this);
}

void NullGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    const int32_t count = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxNullColorSurfaces ? kMaxNullColorSurfaces : setup.colorCount);
    for (int32_t i = 0; i < kMaxNullColorSurfaces; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveColorCount = count;
    m_ActiveDepthSurface = setup.depth;
}

void FillNullGpuCapabilities(GpuCapabilities& caps)
{
    caps.rendererString = "Null Device";
    caps.vendorString = "Quelt Technologies";
    caps.versionNumberString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.extraInfoString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 0xE3;
    caps.maxTextureSize = 4096;
    caps.maxCubemapSize = 512;
    caps.maxRenderTextureSize = 4096;
    // Array textures keep their layers in memory and nothing is uploaded: no device bounds their
    // depth, only their own storage (2 GiB a texture), which the textures check themselves. The
    // default of one layer would load every deeper stored array without its pixels.
    caps.maxTextureArraySlices = std::numeric_limits<int32_t>::max();
    caps.deviceValue1 = 0;
    caps.maxTextureParameters = 16;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    caps.supportsRenderTextureFormat[0] = true;
    caps.supports3DTextures = false;
    caps.supportsRenderToCubemap = false;
    caps.npotSupport = 2;
    caps.renderTextureSupport = 2;
    caps.swapRedBlueInColors = false;
    for (int i = 0; i < 13; ++i)
        caps.formatCaps[i] = 15;
    // Nothing is drawn, so vertex data keeps whatever formats it has.
    for (uint32_t& dimensions : caps.vertexFormatDimensionMasks)
        dimensions = 15;
    caps.featureBytes[0] = 0;
    caps.featureBytes[1] = 0;
}

NullGfxDevice* CreateNullGfxDevice()
{
    GpuCapabilities& caps = GetGpuCapabilities();
    FillNullGpuCapabilities(caps);
    PrintConsole("NullGfxDevice:\n");
    PrintConsole("    Version:  %s\n", caps.fixedVersionString.c_str());
    PrintConsole("    Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("    Vendor:   %s\n", caps.vendorString.c_str());
    return new NullGfxDevice();
}
