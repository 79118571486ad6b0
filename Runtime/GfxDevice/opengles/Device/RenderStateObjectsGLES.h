#pragma once
// The GL device's interned depth, stencil, blend and raster objects and the state that applies
// them. Each object is made once per distinct descriptor and lives as long as the device; the
// renderer sets state by pointer, and re-setting the applied object costs no GL call:
//
//     RenderStateGLES& states = device.GetRenderStates();
//     const DeviceBlendState* additive = states.CreateBlendState(descriptor);
//     states.SetBlendState(additive, activeColorTargets, colorIsPlaceholder);
//
// Descriptors are ordered field by field in declaration order, so padding never splits one state
// into two. Thread of the device's GL context.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/Memory/STLAllocator.h"

class GLApiWrapper;

/// The GL form of one colour target of a blend state.
struct GLBlendTargetForm
{
    uint16_t sourceFactor;
    uint16_t destinationFactor;
    uint16_t sourceFactorAlpha;
    uint16_t destinationFactorAlpha;
    uint16_t colorEquation;
    uint16_t alphaEquation;
    /// kBlendFlagMinMax, kBlendFlagAdvanced.
    uint16_t flags;
};

enum : uint16_t
{
    kBlendFlagMinMax = 1 << 0,
    kBlendFlagAdvanced = 1 << 1,
};

struct DeviceBlendStateGLES : DeviceBlendState
{
    GLBlendTargetForm targets[8];
    /// Set when the state differs from plain writing without blending.
    uint8_t blendingOn;
};

struct DeviceDepthStateGLES : DeviceDepthState
{
    uint16_t glCompareFunction;
};

/// The GL form of a stencil state: functions and operations per face.
struct GLStencilStateForm
{
    uint16_t frontCompare;
    uint16_t frontPass;
    uint16_t frontFail;
    uint16_t frontDepthFail;
    uint16_t backCompare;
    uint16_t backPass;
    uint16_t backFail;
    uint16_t backDepthFail;
};

struct DeviceStencilStateGLES : DeviceStencilState
{
    GLStencilStateForm gl;
};

/// Fills the GL form from the descriptor; values outside the translation tables become the
/// defaults (factor one or zero, add, keep, always); each such value is reported on its own.
void TranslateBlendState(DeviceBlendStateGLES& out, const GfxBlendState& descriptor);
void TranslateStencilState(DeviceStencilStateGLES& out, const GfxStencilState& descriptor);

/// Orders descriptors field by field, in declaration order.
struct RenderStateDescriptorLess
{
    bool operator()(const GfxBlendState& a, const GfxBlendState& b) const;
    bool operator()(const GfxDepthState& a, const GfxDepthState& b) const;
    bool operator()(const GfxStencilState& a, const GfxStencilState& b) const;
    bool operator()(const GfxRasterState& a, const GfxRasterState& b) const;
};

class RenderStateGLES
{
public:
    /// Makes the default objects (disabled depth, plain blend, no stencil, back culling) and the
    /// null blend state; applies nothing.
    explicit RenderStateGLES(GLApiWrapper& gl);
    RenderStateGLES(const RenderStateGLES&) = delete;
    RenderStateGLES& operator=(const RenderStateGLES&) = delete;

    const DeviceDepthState* CreateDepthState(const GfxDepthState& descriptor);
    const DeviceStencilState* CreateStencilState(const GfxStencilState& descriptor);
    const DeviceBlendState* CreateBlendState(const GfxBlendState& descriptor);
    const DeviceRasterState* CreateRasterState(const GfxRasterState& descriptor);

    // Derived variants: the given object itself when the field already has the wanted value;
    // null means the currently applied object.
    const DeviceDepthState* DepthWithWrite(const DeviceDepthState* state, bool write);
    /// Low byte: write; high byte: compare function.
    const DeviceDepthState* DepthFromPacked(uint16_t packed);
    const DeviceStencilState* StencilWithWriteMask(const DeviceStencilState* state, uint8_t writeMask);
    const DeviceBlendState* BlendWithWriteMask(const DeviceBlendState* state, uint8_t writeMask);
    const DeviceRasterState* RasterWithCullMode(const DeviceRasterState* state, int32_t cullMode);
    const DeviceRasterState* RasterWithBias(const DeviceRasterState* state, float bias, float slopeBias);

    /// A placeholder depth surface (no storage) takes the disabled depth state instead.
    void SetDepthState(const DeviceDepthState* state, bool depthIsPlaceholder = false);
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef);
    /// The current object (the default one before any) with a new reference.
    void SetStencilRef(int32_t stencilRef);
    /// A placeholder first colour surface writes no colour; a first target that writes nothing
    /// takes the null blend state.
    void SetBlendState(const DeviceBlendState* state, int32_t colorTargetCount, bool colorIsPlaceholder = false);
    /// Null re-applies the current object (with the global bias and forced cull mode).
    void SetRasterState(const DeviceRasterState* state);

    /// Only with linear rendering; GL_FRAMEBUFFER_SRGB switches where the context allows it.
    void SetSRGBWrite(bool enable);
    /// The request, where linear rendering and switching sRGB writes are both supported.
    bool GetSRGBWrite() const;

    /// Returns true when the flag changed (the device then marks its state changed).
    bool SetUserBackfaceMode(bool enable);
    bool GetUserBackfaceMode() const { return m_UserBackface; }
    void SetOddNegativeScale(bool enable);
    bool GetOddNegativeScale() const { return m_OddNegativeScale; }
    /// -1 lets each raster object use its own mode. Returns true when the mode changed.
    bool SetForceCullMode(int32_t cullMode);
    void SetGlobalDepthBias(float bias, float slopeBias);

    /// GL is in the state reset's defaults: makes the default objects current and forgets every
    /// recorded value.
    void ResetToDefaults();

    const DeviceDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }
    const DeviceStencilState* GetCurrentStencilState() const { return m_CurrentStencil; }
    int32_t GetCurrentStencilRef() const { return m_CurrentStencilRef; }
    const DeviceBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceRasterState* GetCurrentRasterState() const { return m_CurrentRaster; }
    const DeviceDepthState* GetDisabledDepthState() const { return m_DisabledDepth; }
    const DeviceBlendState* GetNullBlendState() const { return m_NullBlend; }
    const DeviceBlendState* GetDefaultBlendState() const { return m_DefaultBlend; }
    const DeviceStencilState* GetDefaultStencilState() const { return m_DefaultStencil; }
    const DeviceRasterState* GetDefaultRasterState() const { return m_DefaultRaster; }

private:
    template <typename Descriptor, typename Object>
    using StateMap = std::map<Descriptor, Object, RenderStateDescriptorLess,
        stl_allocator<std::pair<const Descriptor, Object>, kMemGfxDevice>>;

    void ApplyFrontFace();

    GLApiWrapper& m_GL;

    StateMap<GfxDepthState, DeviceDepthStateGLES> m_DepthStates;
    StateMap<GfxStencilState, DeviceStencilStateGLES> m_StencilStates;
    StateMap<GfxBlendState, DeviceBlendStateGLES> m_BlendStates;
    StateMap<GfxRasterState, DeviceRasterState> m_RasterStates;

    const DeviceDepthState* m_DisabledDepth = nullptr;
    const DeviceBlendState* m_DefaultBlend = nullptr;
    const DeviceBlendState* m_NullBlend = nullptr;
    const DeviceStencilState* m_DefaultStencil = nullptr;
    const DeviceRasterState* m_DefaultRaster = nullptr;

    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    int32_t m_CurrentStencilRef = -1;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    const DeviceRasterState* m_RequestedRaster = nullptr; // before global bias and forced cull

    bool m_UserBackface = false;
    bool m_OddNegativeScale = false;
    int32_t m_ForcedCullMode = -1;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    bool m_SRGBWriteRequested = false;
    int32_t m_SRGBWriteApplied = -1;
};
