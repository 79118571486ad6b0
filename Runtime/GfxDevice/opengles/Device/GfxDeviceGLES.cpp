#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningProgramCacheGLES.h"

#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/DeferredSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Plugins/NativePluginEvents.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

// Sections: [creation] [init and teardown] [operations]

namespace
{
DeviceStateGLES* gDeviceStateGLES = nullptr;

constexpr int32_t kGfxDeviceEventInitialize = 0;
constexpr int32_t kGfxDeviceEventShutdown = 1;

int32_t GLLevelOfRenderer(int32_t renderer)
{
    switch (renderer)
    {
        case 8: return kGLContextLevelES20;
        case 11: return kGLContextLevelES31AEP;
        case 17: return kGLContextLevelCore45;
        default: return kGLContextLevelNone;
    }
}

GfxDeviceRenderer RendererOfGLLevel(int32_t level, GfxDeviceRenderer current)
{
    if (level == kGLContextLevelES20)
        return GfxDeviceRenderer(8);
    if (IsGLESContextLevel(level))
        return GfxDeviceRenderer(11);
    if (IsGLCoreContextLevel(level))
        return GfxDeviceRenderer(17);
    return current;
}
} // namespace

DeviceStateGLES* GetDeviceStateGLES()
{
    return gDeviceStateGLES;
}

DeviceStateGLES* GetDeviceStateGLES(const GLApiWrapper& gl)
{
    DeviceStateGLES* state = gDeviceStateGLES;
    return state != nullptr && state->m_Api == &gl ? state : nullptr;
}

// [creation]

GfxDeviceGLES* CreateGfxDeviceGLES(int32_t renderer)
{
    int32_t level = GLLevelOfRenderer(renderer);
    const int32_t forced = GetGfxDeviceOptions().glContextLevel;
    if (forced != 0)
        level = forced;
    GfxDeviceGLES* device = new GfxDeviceGLES(kMemGfxDevice);
    if (device->Init(level))
        return device;
    delete device;
    return nullptr;
}

GfxDevice* CreateGfxDeviceGLESForType(int32_t type, uint32_t)
{
    return CreateGfxDeviceGLES(type);
}

void RegisterGfxDeviceGLES(bool registered)
{
    for (int32_t type : {8, 11, 17})
        SetRealGfxDeviceFactory(type, registered ? &CreateGfxDeviceGLESForType : nullptr);
}

const char* GetCurrentGLContextLevelName()
{
    return GetGLContextLevelName(GetGpuCapabilities().gles.contextLevel);
}

void* GfxDeviceGLES::operator new(size_t size)
{
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void GfxDeviceGLES::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

GfxDeviceGLES::GfxDeviceGLES(int32_t memLabel) : ThreadCapableGfxDevice(memLabel), m_RenderState(m_GLApi)
{
    m_VertexDeclarationCache = &m_VertexDeclarations;
}

// [init and teardown]

bool GfxDeviceGLES::Init(int32_t level)
{
    GLDisplayServices& display = GetGLDisplayServices();
    display.SetGLContextLevel(level);
    GLDisplayContext* master = display.GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    display.SetCurrentGraphicsContext(master);
    display.ActivateGLContext(master, true);
    gDeviceStateGLES = &m_State;
    m_Renderer = RendererOfGLLevel(level, m_Renderer);
    m_ContextRegistry = std::make_unique<ContextStateMapGLES>();
    m_GLApi.Init(m_ContextRegistry.get(), level);
    m_State.m_Api = &m_GLApi;
    m_State.m_Device = this;
    m_State.m_RenderStates = &m_RenderState;
    m_State.m_PendingMipmaps = &m_PendingMipmapSurfaces;
    gGL = &m_GLApi;
    RegisterGpuProgramGLES(true);

    // The render-state objects read the capabilities the query just filled.
    const GpuCapabilities& caps = GetGpuCapabilities();
    // The cache must be in place before the first program is created.
    if (caps.gles.hasProgramBinaryCache)
        InitProgramBinaryCache();

    SetActiveContext(master);
    m_GLApi.m_DebugOutput->InsertMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
        IsGLESContextLevel(level) ? " ES " : " ", caps.gles.glMajorVersion, caps.gles.glMinorVersion,
        GetGLContextLevelName(level), int32_t(uint32_t(m_GLApi.m_Context)));
    InitDeviceStateGLES();
    InvalidateState();

    SetStateDirty(true);
    m_RenderState.SetGlobalDepthBias(0.0f, 0.0f);
    m_RenderState.SetUserBackfaceMode(false);
    m_CounterBuffer = nullptr;
    for (ComputeBufferGLES*& binding : m_CounterBindings)
        binding = nullptr;
    // OpenGL has no native device object: plug-ins are handed none, as when they load with a device already there.
    SendGfxDeviceEventToPlugins(GetNativeGfxDevice(), m_Renderer, kGfxDeviceEventInitialize);
    m_DisplayOutputs.resize_initialized(size_t(display.GetDisplayCount() > 0 ? display.GetDisplayCount() : 0));
    return true;
}

void GfxDeviceGLES::InitDeviceStateGLES()
{
    // The disabled depth state and the null blend state exist from construction; the registry's
    // context switch reset GL, so the default objects become current.
    m_RenderState.ResetToDefaults();
    for (uint32_t& sampler : m_State.m_SamplerObjects)
        sampler = 0;
    m_State.m_RandomWriteMaxIndex = -1;
    for (int32_t i = 0; i < 8; ++i)
    {
        m_State.m_RandomWriteTextures[i] = 0;
        m_State.m_RandomWriteBuffers[i] = 0;
    }
    for (uint64_t& serial : m_State.m_BarrierSerials)
        serial = 0;
    m_State.m_CommandSerial = 1;
    m_State.m_PendingBarriers = 0;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    GLDisplayServices& display = GetGLDisplayServices();
    if (m_ContextRegistry != nullptr)
    {
        GLDisplayContext* master = display.GetMasterGraphicsContext();
        display.SetCurrentGraphicsContext(master);
        display.ActivateGLContext(display.GetCurrentGraphicsContext(), true);
        m_ContextRegistry->MakeCurrent(m_GLApi, display.GetContextHandle(master));
        // The uniform buffers go back to the buffer manager while it and the context still live.
        m_State.m_ConstantBuffers.Clear();
        RegisterGpuProgramGLES(false);

        for (GLDisplayWindow& output : m_DisplayOutputs)
            display.DestroyDisplayWindow(output);
        m_DisplayOutputs.clear();
        SendGfxDeviceEventToPlugins(GetNativeGfxDevice(), m_Renderer, kGfxDeviceEventShutdown);
        DiscardDeferredSkinning();
        SkinningProgramCache::Release(m_GLApi);
        ReleaseSharedResources();
        DestroyDynamicVBO();
        ReleaseComputeResources();
        DestroyBufferManagerGLES();
        m_GLApi.ReleaseQuadIndexBuffer();
        m_VertexDeclarations.DestroyAll();
        if (GetGpuCapabilities().gles.hasSamplerObjects && m_GLApi.glDeleteSamplers != nullptr)
            for (uint32_t& sampler : m_State.m_SamplerObjects)
            {
                m_GLApi.DeleteSampler(sampler);
                sampler = kGLInvalidName;
            }
        m_ContextRegistry.reset();
        display.ShutdownGLContexts();
    }
    else
    {
        ReleaseSharedResources();
        m_VertexDeclarations.DestroyAll();
    }
    m_DisplayOutputs.clear();
    m_PendingMipmapSurfaces.Clear();
    m_ComputeBuffers.clear();
    m_ComputeConstantBuffers.clear();
    if (gDeviceStateGLES == &m_State)
        gDeviceStateGLES = nullptr;
    if (gGL == &m_GLApi)
        gGL = nullptr;
}

void GfxDeviceGLES::ReleaseWorkerThread()
{
    GetGLDisplayServices().ReleaseGLContextForThread();
}

void GfxDeviceGLES::ReloadResources()
{
    DiscardDeferredSkinning();
    SkinningProgramCache::Release(m_GLApi);
    DestroyDynamicVBO();
    m_State.m_ConstantBuffers.ReleaseBuffers();
    ReleaseComputeResources();
    // The lost context took the GL objects with it: the records go without a GL call, after the
    // dynamic vertex buffer and the uniform buffers have handed their buffers back.
    if (BufferManagerGLES* manager = GetBufferManagerGLESIfCreated())
        manager->ForgetAllBuffers();
    if (m_ContextRegistry != nullptr)
    {
        m_ContextRegistry->ResetAll();
        // ResetAll leaves no record current; the device goes on drawing into the current context.
        GLDisplayServices& display = GetGLDisplayServices();
        m_ContextRegistry->MakeCurrent(m_GLApi, display.GetContextHandle(display.GetCurrentGraphicsContext()));
    }
    InvalidateState();
}

int32_t GfxDeviceGLES::GetDeviceStatus() const
{
    return GetGpuCapabilities().gles.contextLevel;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.m_MatricesDirty = true;
    if (m_ContextRegistry == nullptr)
        return;
    ResetDeviceStateGLES(m_State, m_RenderState);
    if (m_ContextRegistry->GetCurrent() != nullptr)
        GetFrameBuffer().InvalidateCachedState();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool recreated = false;
    if (!GetGLDisplayServices().CheckGLContextUsable(recreated))
        return false;
    if (recreated)
    {
        // What others keep of the lost context goes first, while the device still knows it; then
        // they make it again on the new context.
        ReleaseDeviceObjects();
        ReloadResources();
        RecreateDeviceObjects();
    }
    InvalidateState();
    if (m_ContextRegistry != nullptr && m_ContextRegistry->GetCurrent() != nullptr)
        GetFrameBuffer().UpdateBackBufferSize();
    return true;
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    if (m_ContextRegistry == nullptr)
        return;
    GLDisplayContext* record = static_cast<GLDisplayContext*>(context);
    GLDisplayServices& display = GetGLDisplayServices();
    const uint64_t handle = display.GetContextHandle(record);
    // A failed activation is reported by the display layer; the device goes on with whatever
    // context is current. Skipping the notice keeps the display layer from calling back here.
    if (handle != GetCurrentGLContext())
        display.ActivateGLContext(record, true);
    ContextStateGLES* state = m_ContextRegistry->MakeCurrent(m_GLApi, handle);
    // The registry's switch reset GL; what the device recorded belongs to the other context.
    ForgetTextureUnitsGLES(m_State);
    m_RenderState.ResetToDefaults();
    m_State.m_ScissorEnabled = false;
    m_State.m_MatricesDirty = true;
    if (state != nullptr)
    {
        // Mipmaps owed by surfaces of the context left are made in the new one.
        GeneratePendingMipmaps();
        state->m_FrameBuffer.ActivateContext(&m_BackBufferColor, &m_BackBufferDepth);
    }
}

bool GfxDeviceGLES::HasActiveRandomWriteTarget()
{
    return m_State.m_RandomWriteMaxIndex >= 0;
}

// [operations] Those whose GL translation comes with later work keep the device usable: state a
// caller reads back is recorded, nothing else happens.

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return m_RenderState.CreateBlendState(state);
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return m_RenderState.CreateDepthState(state);
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return m_RenderState.CreateStencilState(state);
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return m_RenderState.CreateRasterState(state);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    m_RenderState.SetBlendState(state, 1);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    m_RenderState.SetRasterState(state);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    m_RenderState.SetDepthState(state);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_RenderState.SetStencilState(state, stencilRef);
}

void GfxDeviceGLES::SetStencilRef(int32_t stencilRef)
{
    m_RenderState.SetStencilRef(stencilRef);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_RenderState.SetSRGBWrite(enable);
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_RenderState.GetSRGBWrite();
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    // Kept where every device keeps it too: scripts read the flag back from the shared state.
    m_Context.m_UserBackfaceMode = enable;
    if (m_RenderState.SetUserBackfaceMode(enable))
        SetStateDirty(true);
}

void GfxDeviceGLES::SetForceCullMode(int32_t cullMode)
{
    if (m_RenderState.SetForceCullMode(cullMode))
        SetStateDirty(true);
}

void GfxDeviceGLES::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The shared state answers GetGlobalDepthBias; the render state adds the bias to every raster
    // state set from now on (the shadow casters' polygon offset).
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_RenderState.SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceGLES::SetWireframe(bool)
{
}

bool GfxDeviceGLES::GetWireframe()
{
    return false;
}

void GfxDeviceGLES::SetOddNegativeScale(bool oddNegativeScale)
{
    m_RenderState.SetOddNegativeScale(oddNegativeScale);
}

int32_t GfxDeviceGLES::GetPresentTiming()
{
    return 0;
}

bool GfxDeviceGLES::IsValidState()
{
    return GetGLDisplayServices().HasMasterGraphicsContext();
}

void GfxDeviceGLES::FinishRendering()
{
    m_GLApi.Submit(1);
}

bool GfxDeviceGLES::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels, int32_t format)
{
    if (m_ContextRegistry == nullptr || m_ContextRegistry->GetCurrent() == nullptr || outPixels == nullptr || width <= 0 ||
        height <= 0)
        return false;
    // The caller's pixels hold exactly the rectangle, rows tightly packed.
    const uint64_t rowBytes = RowByteSizeOfFormat(width, format);
    if (rowBytes == 0 || rowBytes > uint64_t(INT32_MAX))
        return false;
    ImageView image;
    image.format = format;
    image.width = width;
    image.height = height;
    image.rowBytes = int32_t(rowBytes);
    image.data = outPixels;
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.PrepareTargets();
    return frameBuffer.ReadbackImage(image, left, bottom, width, height, 0, 0);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurface* color, RenderSurface*, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (color == nullptr || !color->m_ColorSurface || m_ContextRegistry == nullptr || m_ContextRegistry->GetCurrent() == nullptr ||
        width <= 0 || height <= 0 || x < 0 || y < 0 || width > color->m_Width || height > color->m_Height)
        return;
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.PrepareTargets();
    frameBuffer.GrabIntoRenderTexture(color, x, y, width, height);
}

