/*
 * Turns a mask interaction mode into a device stencil state in two steps: a plain description,
 * then a request to the calling thread's device. The table fills its slots through that same
 * lookup, and reading an empty slot falls back to it without storing the result. The stencil
 * reference is supplied only when a state is applied.
 */
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"

namespace
{
constexpr int32_t kMaskCompareLessEqual = 4;
constexpr int32_t kMaskCompareGreater = 5;
constexpr int32_t kMaskCompareAlways = 8;
// Masks write 1: "1 <= stored" passes under a mask, "1 > stored" only where none has drawn.
constexpr int32_t kMaskStencilReference = 1;

GfxStencilState MaskInteractionStencilDescription(int32_t mode)
{
    GfxStencilState state;
    state.readMask = 255;
    state.stencilEnable = mode != kSpriteMaskInteractionNone;
    // The masked modes only test: a sprite must not change what the next sprite sees.
    state.writeMask = state.stencilEnable ? 0 : 255;
    const int32_t compare = mode == kSpriteMaskInteractionVisibleInsideMask    ? kMaskCompareLessEqual
                            : mode == kSpriteMaskInteractionVisibleOutsideMask ? kMaskCompareGreater
                                                                               : kMaskCompareAlways;
    // Both faces get the same test, so a sprite mirrored by a negative scale is masked like an
    // unmirrored one.
    for (GfxStencilFaceState* face : {&state.front, &state.back})
    {
        face->compareFunction = compare;
        face->passOperation = face->failOperation = face->depthFailOperation = 0;
    }
    return state;
}
} // namespace

const DeviceStencilState* GetMaskInteractionStencilState(int32_t mode)
{
    // Without this check, mode 3 would be described as an enabled test that always passes.
    if (mode < kSpriteMaskInteractionNone || mode > kSpriteMaskInteractionVisibleOutsideMask)
        return nullptr;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    return device->CreateStencilState(MaskInteractionStencilDescription(mode));
}

void MaskInteractionStencilStates::Create()
{
    // Filled slots are skipped, so after a device change Forget has to run first or the old
    // device's pointers stay.
    for (int32_t mode = 0; mode < kModeCount; ++mode)
        if (m_States[mode] == nullptr)
            m_States[mode] = GetMaskInteractionStencilState(mode);
}

void MaskInteractionStencilStates::Forget()
{
    for (const DeviceStencilState*& state : m_States)
        state = nullptr;
}

const DeviceStencilState* MaskInteractionStencilStates::Get(int32_t mode) const
{
    if (mode < 0 || mode >= kModeCount)
        return nullptr;
    return m_States[mode] != nullptr ? m_States[mode] : GetMaskInteractionStencilState(mode);
}

void ApplyStencilState(const DeviceStencilState* state)
{
    // Without a device this does nothing.
    if (GfxDevice* device = GetGfxDevice())
        device->SetStencilState(state, kMaskStencilReference);
}
