// The RectOffset bindings on a wrapper stand-in (the native pointer at byte 16): Init makes a zeroed
// offset that Cleanup frees, the sides read back and sum (wrapping past the 32-bit range), and Add
// and Remove grow and shrink a rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
template<class Function>
Function* RectOffsetBinding(const char* method)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterGUIElementBindings, std::string("QueltEngine.RectOffset::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

void* NativeOfStandIn(const unsigned char* wrapper)
{
    void* native;
    std::memcpy(&native, wrapper + 16, sizeof(native));
    return native;
}

using Getter = int32_t(ScriptingObjectPtr);
using Setter = void(ScriptingObjectPtr, int32_t);
using RectCall = void(ScriptingObjectPtr, const Rectf*, Rectf*);
} // namespace

TEST(RectOffsetBindings, ANewOffsetIsZeroAndItsSidesSumAndMoveARectangle)
{
    auto init = RectOffsetBinding<void(ScriptingObjectPtr)>("Init");
    auto cleanup = RectOffsetBinding<void(ScriptingObjectPtr)>("Cleanup");
    auto add = RectOffsetBinding<RectCall>("INTERNAL_CALL_Add");
    auto remove = RectOffsetBinding<RectCall>("INTERNAL_CALL_Remove");
    auto horizontal = RectOffsetBinding<Getter>("get_horizontal");
    auto vertical = RectOffsetBinding<Getter>("get_vertical");
    struct Side
    {
        const char* name;
        Getter* get;
        Setter* set;
    };
    const Side sides[] = {
        {"left", RectOffsetBinding<Getter>("get_left"), RectOffsetBinding<Setter>("set_left")},
        {"right", RectOffsetBinding<Getter>("get_right"), RectOffsetBinding<Setter>("set_right")},
        {"top", RectOffsetBinding<Getter>("get_top"), RectOffsetBinding<Setter>("set_top")},
        {"bottom", RectOffsetBinding<Getter>("get_bottom"), RectOffsetBinding<Setter>("set_bottom")},
    };

    alignas(16) unsigned char wrapper[32] = {};
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(wrapper);
    init(self);
    const RectOffset* native = static_cast<const RectOffset*>(NativeOfStandIn(wrapper));
    ASSERT_NE(native, nullptr);
    for (const Side& side : sides)
        EXPECT_EQ(side.get(self), 0) << side.name;
    EXPECT_EQ(horizontal(self), 0);

    // Each setter reaches its own side and no other.
    for (int32_t i = 0; i < 4; ++i)
        sides[i].set(self, i + 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(sides[i].get(self), i + 1) << sides[i].name;
    EXPECT_EQ(native->left, 1);
    EXPECT_EQ(native->right, 2);
    EXPECT_EQ(native->top, 3);
    EXPECT_EQ(native->bottom, 4);
    EXPECT_EQ(horizontal(self), 3);
    EXPECT_EQ(vertical(self), 7);

    const Rectf rect(10, 10, 100, 50);
    Rectf grown;
    add(self, &rect, &grown);
    EXPECT_EQ(grown.x, 9.0f);
    EXPECT_EQ(grown.y, 7.0f);
    EXPECT_EQ(grown.width, 103.0f);
    EXPECT_EQ(grown.height, 57.0f);
    Rectf back;
    remove(self, &grown, &back);
    EXPECT_EQ(back.x, rect.x);
    EXPECT_EQ(back.y, rect.y);
    EXPECT_EQ(back.width, rect.width);
    EXPECT_EQ(back.height, rect.height);

    // Sides whose sum leaves the 32-bit range wrap as the script's own addition would.
    sides[0].set(self, INT32_MAX);
    sides[1].set(self, 1);
    sides[2].set(self, INT32_MIN);
    sides[3].set(self, -1);
    EXPECT_EQ(horizontal(self), INT32_MIN);
    EXPECT_EQ(vertical(self), INT32_MAX);

    cleanup(self);
    EXPECT_EQ(NativeOfStandIn(wrapper), nullptr);
    // A cleared or null receiver is accepted, as the finaliser after an explicit clean-up needs.
    cleanup(self);
    cleanup(nullptr);
}
