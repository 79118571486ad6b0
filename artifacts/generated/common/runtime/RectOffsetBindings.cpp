// The internal calls of the managed RectOffset class. A managed offset owns one native RectOffset,
// made zeroed by Init and freed by Cleanup, whose address it keeps in its first field; every other
// call raises NullReferenceException "GetRef" when that address is missing.
#include <cstdint>
#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
namespace
{
// Gives the native offset behind a wrapper. It raises instead of returning when there is none,
// which is why the calls below use the reference without a check of their own.
RectOffset& RectOffsetGetRef(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<RectOffset>(self);
}

// Builds the native offset in a block from the engine's allocator and stores its address in the
// wrapper. Until this has run, the accessors raise.
void RectOffset_Init(ScriptingObjectPtr self)
{
    void* block = AllocateMemory(sizeof(RectOffset), alignof(RectOffset), kMemNewDelete);
    ConnectWrapperToNative(self, new (block) RectOffset());
}

// Unlike the accessors, this accepts a null wrapper and one without a native offset, and returns
// quietly for both.
void RectOffset_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    RectOffset* offset = static_cast<RectOffset*>(GetWrapperNativePointer(self));
    if (offset == nullptr)
        return;
    // The label has to be the one Init allocated with.
    FreeMemory(offset, kMemNewDelete);
    // Clearing the address makes a second Cleanup return early and a later accessor raise, where a
    // stale address would lead both to freed memory.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

int32_t RectOffset_get_left(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).left;
}
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).left = value;
}
int32_t RectOffset_get_right(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).right;
}
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).right = value;
}
int32_t RectOffset_get_top(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).top;
}
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).top = value;
}
int32_t RectOffset_get_bottom(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).bottom;
}
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).bottom = value;
}
// The horizontal and vertical totals are asked of the native offset on each call and have no
// setter here.
int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).GetHorizontal();
}
int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).GetVertical();
}

// The result goes out through `value`, which is written only after the native offset was found, so
// a raising call leaves the caller's rectangle as it was.
void RectOffset_INTERNAL_CALL_Add(ScriptingObjectPtr self, const Rectf* rect, Rectf* value)
{
    *value = RectOffsetGetRef(self).Add(*rect);
}
void RectOffset_INTERNAL_CALL_Remove(ScriptingObjectPtr self, const Rectf* rect, Rectf* value)
{
    *value = RectOffsetGetRef(self).Remove(*rect);
}
} // namespace

#include "RectOffsetBindings.gen.h"
