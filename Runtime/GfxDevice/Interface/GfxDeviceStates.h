#pragma once
// The descriptions of the four render-state kinds a device interns (CreateBlendState and its
// three siblings) and the state objects it hands back. A description starts at the defaults every
// device begins with (write everything, no blending, depth write with compare 2, no stencil,
// cull mode 2); an object is immutable and lives as long as its device.
#include <cstdint>

/// Blending of one colour target: 8 bytes.
struct GfxBlendTargetState
{
    /// Channels written, one bit each of RGBA (15 = all).
    uint8_t writeMask = 15;
    uint8_t sourceBlend = 1;
    uint8_t destinationBlend = 0;
    uint8_t sourceBlendAlpha = 1;
    uint8_t destinationBlendAlpha = 0;
    /// 0 = add.
    uint8_t blendOperation = 0;
    uint8_t blendOperationAlpha = 0;
    uint8_t reserved = 0;
};
static_assert(sizeof(GfxBlendTargetState) == 8, "a blend target record is 8 bytes");

/// Bits of GfxBlendState::flags: alpha to coverage, then separate blending per colour target, one
/// byte each.
enum : uint32_t
{
    kGfxBlendAlphaToMask = 0x1,
    kGfxBlendSeparateTargets = 0x100,
};

struct GfxBlendState
{
    GfxBlendTargetState renderTarget[8];
    /// Alpha to coverage and separate per-target blending; 0 = neither.
    uint32_t flags = 0;
};

struct GfxDepthState
{
    bool depthWrite = true;
    int32_t depthFunction = 2;
};

/// The stencil test of one face: compare function and the pass, fail and depth-fail operations
/// (0 = keep).
struct GfxStencilFaceState
{
    int32_t compareFunction = 8;
    int32_t passOperation = 0;
    int32_t failOperation = 0;
    int32_t depthFailOperation = 0;
};

struct GfxStencilState
{
    bool stencilEnable = false;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    GfxStencilFaceState front;
    GfxStencilFaceState back;
};

struct GfxRasterState
{
    int32_t cullMode = 2;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    /// Depth clipping stays on.
    bool depthClip = true;
};

/// The interned objects: the description they were made from.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};

struct DeviceDepthState
{
    GfxDepthState sourceState;
};

struct DeviceStencilState
{
    GfxStencilState sourceState;
};

struct DeviceRasterState
{
    GfxRasterState sourceState;
};
