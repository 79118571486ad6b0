#pragma once
// How sprites, particle systems and tilemaps show themselves against sprite masks, which write a
// stencil value where they cover the screen: mode 0 ignores masks, 1 shows the renderer inside
// masks, 2 outside them. Both modes test the reference 1 against the stored value and write
// nothing. The renderers make the three states once into a table indexed by mode (again when their
// graphics resources are re-made) and apply a renderer's entry before drawing it. The thread that
// renders, on its device.
#include <cstdint>

struct DeviceStencilState;

/// Mask interaction modes, as "m_MaskInteraction" stores them.
enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInsideMask = 1,
    kSpriteMaskInteractionVisibleOutsideMask = 2,
};

/// The calling thread's device's stencil state for `mode`; null for any other mode or without a
/// device, creating nothing.
const DeviceStencilState* GetMaskInteractionStencilState(int32_t mode);

/// One owner's states, indexed by mode. The device owns the states: the table only forgets them
/// when the device releases its objects, and makes them again when it recreates them.
struct MaskInteractionStencilStates
{
    static constexpr int32_t kModeCount = 3;
    const DeviceStencilState* m_States[kModeCount] = {};

    /// Makes every entry still null on the calling thread's device (none without a device).
    void Create();
    void Forget();
    /// The entry of `mode`; while it is not held (before the graphics are initialised, between a
    /// release and the re-creation) the device's own state, which the table then does not keep,
    /// so that render threads only read it. Null for any other mode or without a device.
    const DeviceStencilState* Get(int32_t mode) const;
};
/// Makes the calling thread's device test with `state` against the reference 1 these states are
/// built for.
void ApplyStencilState(const DeviceStencilState* state);
