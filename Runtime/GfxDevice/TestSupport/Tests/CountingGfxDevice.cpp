/*
 * Generates one override per device slot from the two slot lists, each raising its counter before
 * it answers. The base column of a list entry picks the body: a pure slot returns CountedAnswer,
 * the other kinds forward to ThreadCapableGfxDevice. The destructor entry expands to nothing,
 * since the destructor is written by hand.
 */
#include "Runtime/GfxDevice/TestSupport/Tests/CountingGfxDevice.h"

#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// The answer of a pure slot: the few a working device needs, else a value-initialised result.
template <int Slot, class Result>
Result CountedAnswer(GfxDevice& device)
{
    // Chosen at compile time, so a value only has to fit the result type of its own slot. A void
    // slot matches no branch and returns nothing.
    if constexpr (Slot == 246)
        return new SystemMemoryTransientGeometryBuffer(device);
    else if constexpr (Slot == 149)
        return true;
    else if constexpr (Slot == 111)
        return sizeof(RenderSurface);
    else if constexpr (!std::is_void_v<Result>)
        return Result{};
}
} // namespace

CountingGfxDevice::CountingGfxDevice() : ThreadCapableGfxDevice(kMemGfxDevice) {}

CountingGfxDevice::~CountingGfxDevice()
{
    // Both calls belong here: once the base destructor runs, virtual calls no longer reach the
    // overrides of this class.
    DestroyDynamicVBO();
    ReleaseSharedResources();
}

void CountingGfxDevice::ResetCounts()
{
    std::memset(m_Counts, 0, sizeof(m_Counts));
}

// The assert keeps a slot number from indexing past m_Counts. Returning the call also works for
// void slots, as C++ lets a void function return a void expression.
#define QUELT_GFX_COUNT_BODY_PURE(number, result, name, parameters, arguments) \
    result CountingGfxDevice::name parameters \
    { \
        static_assert(number < kCountedGfxSlotCount, "a new device slot needs a larger kCountedGfxSlotCount"); \
        ++m_Counts[number]; \
        return CountedAnswer<number, result>(*this); \
    }
#define QUELT_GFX_COUNT_BODY_BASE(number, result, name, parameters, arguments) \
    result CountingGfxDevice::name parameters \
    { \
        static_assert(number < kCountedGfxSlotCount, "a new device slot needs a larger kCountedGfxSlotCount"); \
        ++m_Counts[number]; \
        return ThreadCapableGfxDevice::name arguments; \
    }
#define QUELT_GFX_COUNT_BODY_NOOP QUELT_GFX_COUNT_BODY_BASE
#define QUELT_GFX_COUNT_BODY_ZERO QUELT_GFX_COUNT_BODY_BASE
#define QUELT_GFX_COUNT_BODY_TRUE QUELT_GFX_COUNT_BODY_BASE
#define QUELT_GFX_COUNT_BODY_BODY QUELT_GFX_COUNT_BODY_BASE
#define QUELT_GFX_COUNT_BODY_DTOR(number, result, name, parameters, arguments)
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_COUNT_BODY_##base(number, result, name, parameters, arguments)
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_COUNT_BODY_##base(number, result, name, parameters, arguments)
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"
