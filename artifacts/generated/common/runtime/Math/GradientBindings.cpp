// The internal calls of the managed Gradient class. A managed gradient owns one native Gradient,
// made by Init and freed by Cleanup, whose address it keeps in its first field; every other call
// raises NullReferenceException "GetRef" when that address is missing. The key setters read and
// check their arrays before they look at the gradient, so a bad array is reported (and raises
// nothing) even on a gradient without native data.
#include <cstdint>
#include <cstring>
#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
namespace
{
// Key data crosses between managed and native memory here as whole-element byte copies, which is
// why the sizes of both key types are pinned at compile time. A setter copies the managed array
// into a stack buffer of kMaxKeys entries and then hands that buffer and its count to the
// gradient. A getter runs the other way, from the gradient into such a buffer and from there into
// a new managed array. No managed array is kept by this code after a call, and a setter whose
// array fails the check leaves the gradient as it was.
static_assert(sizeof(GradientColorKey) == 20 && sizeof(GradientAlphaKey) == 8, "managed key layouts");

Gradient& GradientGetRef(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<Gradient>(self);
}

// Copies a managed key array into `keys` (kMaxKeys slots); false after reporting a null or an
// oversized array.
template<class Key>
bool ReadGradientKeys(ScriptingArrayPtr array, Key* keys, int& count, const char* nullMessage, const char* kind)
{
    if (array == nullptr)
    {
        ReportFixedPlace(nullMessage, kLogModeError);
        return false;
    }
    const int length = GetScriptingArrayLength(array);
    // This check has to come before the copy, because the callers' buffers hold exactly kMaxKeys
    // entries. An array of exactly that length is accepted, and so is an empty one, which yields a
    // count of 0.
    if (length > Gradient::kMaxKeys)
    {
        const core::string message = FormatString("Max number of %s keys is %d (given %d)", kind, Gradient::kMaxKeys, length);
        ReportFixedPlace(message.c_str(), kLogModeError);
        return false;
    }
    for (int i = 0; i < length; ++i)
        std::memcpy(&keys[i], GetScriptingArrayElementPtr(array, i, sizeof(Key)), sizeof(Key));
    // The count is written only on success; after a false return the callers must not use the
    // buffer.
    count = length;
    return true;
}

bool ReadGradientColorKeys(ScriptingArrayPtr array, GradientColorKey* keys, int& count)
{
    return ReadGradientKeys(array, keys, count, "SetKeys: Invalid input ColorKey array", "color");
}

bool ReadGradientAlphaKeys(ScriptingArrayPtr array, GradientAlphaKey* keys, int& count)
{
    return ReadGradientKeys(array, keys, count, "SetKeys: Invalid input AlphaKey array", "alpha");
}

// The row selects the element class, and its managed element size must equal sizeof(Key), since
// elements are placed at that stride. A count of 0 yields an empty array and not null.
template<class Key>
ScriptingArrayPtr NewGradientKeyArray(int row, const Key* keys, int count)
{
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(row), sizeof(Key), static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(GetScriptingArrayElementPtr(array, i, sizeof(Key)), &keys[i], sizeof(Key));
    return array;
}

void Gradient_Init(ScriptingObjectPtr self)
{
    // The block comes from AllocateMemory with kMemDefault, so Cleanup has to free it with
    // FreeMemory under the same label; a plain delete would not match.
    void* block = AllocateMemory(sizeof(Gradient), alignof(Gradient), kMemDefault);
    ConnectWrapperToNative(self, new (block) Gradient());
}

void Gradient_Cleanup(ScriptingObjectPtr self)
{
    // The address is read without raising, so cleaning up a gradient that has no native data does
    // nothing.
    Gradient* gradient = static_cast<Gradient*>(GetWrapperNativePointer(self));
    if (gradient == nullptr)
        return;
    // Placement new in Init means the destructor must be called by hand, before the memory under
    // it is freed.
    gradient->~Gradient();
    FreeMemory(gradient, kMemDefault);
    // Clearing the stored address makes a second Cleanup stop at the null check and makes later
    // calls raise, where otherwise both would reach freed memory.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

void Gradient_INTERNAL_CALL_Evaluate(ScriptingObjectPtr self, float time, ColorRGBAf* color)
{
    *color = GradientGetRef(self).Evaluate(time);
}

ScriptingArrayPtr Gradient_get_colorKeys(ScriptingObjectPtr self)
{
    GradientColorKey keys[Gradient::kMaxKeys];
    // Only the first count entries of the buffer are filled in, so only those are copied into the
    // array.
    const int count = GradientGetRef(self).GetColorKeys(keys);
    return NewGradientKeyArray(kCoreRowGradientColorKey, keys, count);
}

void Gradient_set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    GradientColorKey keys[Gradient::kMaxKeys];
    int count = 0;
    if (!ReadGradientColorKeys(value, keys, count))
        return;
    GradientGetRef(self).SetColorKeys(keys, count);
}

ScriptingArrayPtr Gradient_get_alphaKeys(ScriptingObjectPtr self)
{
    GradientAlphaKey keys[Gradient::kMaxKeys];
    const int count = GradientGetRef(self).GetAlphaKeys(keys);
    return NewGradientKeyArray(kCoreRowGradientAlphaKey, keys, count);
}

void Gradient_set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    GradientAlphaKey keys[Gradient::kMaxKeys];
    int count = 0;
    if (!ReadGradientAlphaKeys(value, keys, count))
        return;
    GradientGetRef(self).SetAlphaKeys(keys, count);
}

int32_t Gradient_get_mode(ScriptingObjectPtr self)
{
    return GradientGetRef(self).m_Mode;
}

void Gradient_set_mode(ScriptingObjectPtr self, int32_t value)
{
    GradientGetRef(self).m_Mode = value;
}

void Gradient_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys)
{
    GradientColorKey colors[Gradient::kMaxKeys];
    GradientAlphaKey alphas[Gradient::kMaxKeys];
    int colorCount = 0;
    int alphaCount = 0;
    // Both arrays are read before either is applied, so a bad alpha array also leaves the color
    // keys unchanged. A bad color array ends the test early, and the alpha array is then neither
    // read nor reported.
    if (!ReadGradientColorKeys(colorKeys, colors, colorCount) || !ReadGradientAlphaKeys(alphaKeys, alphas, alphaCount))
        return;
    GradientGetRef(self).SetKeys(colors, colorCount, alphas, alphaCount);
}
} // namespace

#include "GradientBindings.gen.h"
