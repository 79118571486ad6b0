#pragma once
// What the graphics binding fuzz calls share: the fuzzed values a call passes (integers, floats,
// booleans, arrays of a fuzzed length or null, receivers that are null, destroyed or live) and the
// entry of one binding. A call reads every value it passes from the input, calls the binding's
// function with them, and lets a managed exception go (the target catches it); it never reads or
// writes outside the arrays it made.
#include <cstdint>
#include <cstring>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Fuzz/FuzzByteReader.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;

/// The most elements a fuzzed array holds.
inline constexpr int32_t kGraphicsFuzzMaxArrayLength = 64;

struct GraphicsFuzzInput
{
    FuzzByteReader& reader;
    FakeScriptingRuntime& runtime;

    int32_t Int() { return reader.I32(); }
    float Float()
    {
        const uint32_t bits = reader.U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    bool Bool() { return (reader.Byte() & 1) != 0; }
    /// An array of 0 to 64 elements with fuzzed bytes, or null (one in eight).
    ScriptingArrayPtr Array(ScriptingClassPtr element, int32_t elementSize)
    {
        const uint8_t choice = reader.Byte();
        if ((choice & 7) == 0)
            return nullptr;
        const int32_t length = static_cast<int32_t>(reader.Below(kGraphicsFuzzMaxArrayLength + 1));
        ScriptingArrayPtr array = runtime.NewArray(element, elementSize, length);
        if (length > 0)
            reader.Fill(GetScriptingArrayElementPtr(array, 0, elementSize), static_cast<size_t>(length) * static_cast<size_t>(elementSize));
        return array;
    }
    /// A list of 0 to 64 value elements whose size is any value up to its capacity, or null (one
    /// in eight).
    ScriptingObjectPtr List(ScriptingClassPtr element, int32_t elementSize)
    {
        if ((reader.Byte() & 7) == 0)
            return nullptr;
        const int32_t capacity = static_cast<int32_t>(reader.Below(kGraphicsFuzzMaxArrayLength + 1));
        const int32_t size = static_cast<int32_t>(reader.Below(static_cast<uint32_t>(capacity) + 1));
        return runtime.NewList(element, elementSize, capacity, size);
    }
    /// A string of up to 32 fuzzed bytes, or null (one in eight).
    ScriptingStringPtr String()
    {
        const uint8_t choice = reader.Byte();
        if ((choice & 7) == 0)
            return nullptr;
        char text[32];
        const uint32_t length = reader.Below(sizeof(text) + 1);
        reader.Fill(text, length);
        return runtime.NewString(std::string_view(text, length));
    }
    /// Null, a wrapper of the class whose engine object is gone, or the live object's wrapper
    /// (null too when there is no live one).
    ScriptingObjectPtr Receiver(ScriptingClassPtr klass, Object* live)
    {
        switch (reader.Byte() % 3)
        {
        case 0:
            return nullptr;
        case 1:
            return runtime.DestroyedWrapper(klass);
        default:
            return live != nullptr ? runtime.WrapperOf(*live) : nullptr;
        }
    }
    /// Null, a property block without a sheet, or the live block.
    ScriptingObjectPtr Block(ScriptingObjectPtr live)
    {
        switch (reader.Byte() % 3)
        {
        case 0:
            return nullptr;
        case 1:
            return runtime.NewWrapper(runtime.EngineClass("MaterialPropertyBlock"), nullptr);
        default:
            return live;
        }
    }
};

/// One binding the target can call: its registered name, and the call that passes it fuzzed
/// arguments (`function` is the binding's native function).
struct GraphicsFuzzCall
{
    const char* bindingName;
    void (*call)(const void* function, GraphicsFuzzInput& in);
};
