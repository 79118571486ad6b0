#pragma once
// Benchmark device: a ThreadCapableGfxDevice that only counts how often each slot is called, so a
// benchmark measures the caller rather than a log. Slots every device must implement answer zero,
// false or null, except CreateDynamicVBO (a system-memory transient buffer) and IsValidState
// (true); every other slot counts and then runs its base body. One thread, like any device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"

/// Slots of the device interface and the thread-capable one together (numbers 0 to 256); every
/// counted slot checks its number against it when it compiles.
constexpr int kCountedGfxSlotCount = 257;

class CountingGfxDevice : public ThreadCapableGfxDevice
{
public:
    CountingGfxDevice();
    ~CountingGfxDevice() override;

#define QUELT_GFX_DECLARE_COUNTED(result, name, parameters) result name parameters override;
#define QUELT_GFX_DECLARE_COUNTED_DTOR(result, name, parameters)
#define QUELT_GFX_DECLARE_COUNTED_PURE QUELT_GFX_DECLARE_COUNTED
#define QUELT_GFX_DECLARE_COUNTED_NOOP QUELT_GFX_DECLARE_COUNTED
#define QUELT_GFX_DECLARE_COUNTED_ZERO QUELT_GFX_DECLARE_COUNTED
#define QUELT_GFX_DECLARE_COUNTED_TRUE QUELT_GFX_DECLARE_COUNTED
#define QUELT_GFX_DECLARE_COUNTED_BODY QUELT_GFX_DECLARE_COUNTED
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DECLARE_COUNTED##_##base(result, name, parameters)
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DECLARE_COUNTED##_##base(result, name, parameters)
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"
#undef QUELT_GFX_DECLARE_COUNTED
#undef QUELT_GFX_DECLARE_COUNTED_DTOR
#undef QUELT_GFX_DECLARE_COUNTED_PURE
#undef QUELT_GFX_DECLARE_COUNTED_NOOP
#undef QUELT_GFX_DECLARE_COUNTED_ZERO
#undef QUELT_GFX_DECLARE_COUNTED_TRUE
#undef QUELT_GFX_DECLARE_COUNTED_BODY

    /// Calls of a slot so far.
    uint64_t GetCount(int32_t slot) const { return slot >= 0 && slot < kCountedGfxSlotCount ? m_Counts[slot] : 0; }
    void ResetCounts();

private:
    uint64_t m_Counts[kCountedGfxSlotCount] = {};
};
