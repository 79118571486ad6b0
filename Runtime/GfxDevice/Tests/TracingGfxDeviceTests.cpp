// The tracing device against the slot table: every slot of the device interface, called through
// the interface, reaches the tracing device and is logged under its number. A slot added to the
// table but missed by a generated class fails here (or does not compile).
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/Tests/TracingGfxDevice.h"

namespace
{
// Zeroed storage that stands in for every argument passed by reference: the tracing device reads
// none of the records it does not know, and the base bodies find zeros in those it does.
alignas(64) unsigned char g_SlotArgumentStorage[16384];

template <class T>
T MakeSlotArgument(GfxDevice& device)
{
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<Plain, GfxDevice>)
        return device;
    else if constexpr (std::is_reference_v<T>)
    {
        if constexpr (requires { sizeof(Plain); })
            static_assert(sizeof(Plain) <= sizeof(g_SlotArgumentStorage));
        return *reinterpret_cast<Plain*>(g_SlotArgumentStorage);
    }
    else
        return Plain{};
}

// Calls `function` on the device with neutral arguments and cleans up what the call made.
template <class Class, class Result, class... Arguments>
void CallSlotWithNeutralArguments(GfxDevice& device, Result (Class::*function)(Arguments...))
{
    std::memset(g_SlotArgumentStorage, 0, sizeof(g_SlotArgumentStorage));
    Class& target = static_cast<Class&>(device);
    if constexpr (std::is_same_v<Result, RenderSurface*>)
    {
        RenderSurface* surface = (target.*function)(MakeSlotArgument<Arguments>(device)...);
        device.DestroyRenderSurface(surface);
    }
    else if constexpr (std::is_same_v<Result, GfxBuffer*>)
        device.DeleteBuffer((target.*function)(MakeSlotArgument<Arguments>(device)...));
    else
        (target.*function)(MakeSlotArgument<Arguments>(device)...);
}

struct SlotRow
{
    int32_t number;
    const char* name;
    void (*call)(GfxDevice& device);
};

#define QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters) \
    {number, #name, [](GfxDevice& device) { \
         CallSlotWithNeutralArguments(device, static_cast<result(owner::*) parameters>(&owner::name)); \
     }},
#define QUELT_SLOT_ROW_PURE(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_NOOP(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_ZERO(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_TRUE(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_BODY(number, name, owner, result, parameters) QUELT_SLOT_ROW_CALLED(number, name, owner, result, parameters)
#define QUELT_SLOT_ROW_DTOR(number, name, owner, result, parameters) {number, #name, nullptr},

const SlotRow kDeviceSlots[] = {
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_SLOT_ROW_##base(number, name, GfxDevice, result, parameters)
#include "Runtime/GfxDevice/GfxDeviceSlots.def"
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_SLOT_ROW_##base(number, name, ThreadCapableGfxDevice, result, parameters)
#include "Runtime/GfxDevice/ThreadCapableGfxDeviceSlots.def"
};

TEST(TracingGfxDeviceTest, TheSlotTableNumbersEverySlotOnceInOrder)
{
    int32_t expected = 0;
    for (const SlotRow& row : kDeviceSlots)
        EXPECT_EQ(row.number, expected++) << row.name;
    EXPECT_EQ(expected, 253) << "the interface's 251 slots and the two of a thread-capable device";
}

TEST(TracingGfxDeviceTest, EverySlotCalledThroughTheInterfaceIsLoggedUnderItsNumber)
{
    LogCapture capture;
    GfxCallTrace trace;
    TracingGfxDevice* device = new TracingGfxDevice(kGfxRendererOpenGLCore, &trace);
    for (const SlotRow& row : kDeviceSlots)
    {
        if (row.call == nullptr)
            continue;
        trace.Clear();
        row.call(*device);
        const TracedGfxCall* call = trace.FindLastCall(row.number);
        ASSERT_NE(call, nullptr) << "slot " << row.number << " " << row.name << " was not logged; trace:\n"
                                 << trace.Format();
        EXPECT_STREQ(call->name, row.name) << "slot " << row.number;
    }
    trace.Clear();
    delete device;
    EXPECT_EQ(trace.CountCalls(0), 1) << trace.Format();
    EXPECT_EQ(trace.CountCalls(1), 1) << trace.Format();
}
} // namespace
