#pragma once
// The module-registered families' bindings that take arrays or lists from scripts, which the
// graphics binding fuzz target calls: the AR device's Connect with its configuration texts and its
// two list-filling queries. The device is inert, so beyond the target's promise each call must
// answer false and leave what it was given as it was (the list's size and version, every byte of
// the out values).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

namespace ModuleFamilyFuzz
{
/// A string array of 0 to 8 fuzzed strings or nulls, or null.
inline ScriptingArrayPtr Texts(GraphicsFuzzInput& in)
{
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    const int32_t length = static_cast<int32_t>(in.reader.Below(9));
    ScriptingArrayPtr array = in.runtime.NewArray(in.runtime.Class("System", "String"), static_cast<int32_t>(sizeof(void*)), length);
    for (int32_t i = 0; i < length; ++i)
        SetScriptingArrayElementString(array, i, in.String());
    return array;
}

/// The out values a query is handed, filled with fuzzed bytes that must stay as they are.
struct OutValues
{
    explicit OutValues(GraphicsFuzzInput& in)
    {
        in.reader.Fill(bytes, sizeof(bytes));
        std::copy(std::begin(bytes), std::end(bytes), std::begin(original));
    }
    bool Unchanged() const { return std::equal(std::begin(bytes), std::end(bytes), std::begin(original)); }
    alignas(8) unsigned char bytes[24];
    unsigned char original[24];
};

/// Calls a list-filling query and checks it answered false and left the list and out values alone.
template<class Call>
void ListQuery(GraphicsFuzzInput& in, ScriptingClassPtr element, int32_t elementSize, Call&& call)
{
    ScriptingObjectPtr list = in.List(element, elementSize);
    const int32_t size = list != nullptr ? in.runtime.ListSize(list) : 0;
    const int32_t version = list != nullptr ? in.runtime.ListVersion(list) : 0;
    OutValues out(in);
    QUELT_FUZZ_CHECK(!call(list, out.bytes), "an inert AR query reported success");
    QUELT_FUZZ_CHECK(out.Unchanged(), "an inert AR query wrote an out value");
    QUELT_FUZZ_CHECK(list == nullptr || (in.runtime.ListSize(list) == size && in.runtime.ListVersion(list) == version),
        "an inert AR query changed the script's list");
}
} // namespace ModuleFamilyFuzz

inline void AddModuleFamilyFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    calls.push_back({"QueltEngine.XR.Tango.TangoDevice::Connect", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingArrayPtr keys = ModuleFamilyFuzz::Texts(in);
        ScriptingArrayPtr values = ModuleFamilyFuzz::Texts(in);
        const bool connected = reinterpret_cast<bool (*)(ScriptingArrayPtr, ScriptingArrayPtr)>(const_cast<void*>(function))(keys, values);
        QUELT_FUZZ_CHECK(!connected, "the inert AR device connected");
    }});
    calls.push_back({"QueltEngine.XR.Tango.TangoDevice::TryGetLatestPointCloudInternal", [](const void* function, GraphicsFuzzInput& in) {
        ModuleFamilyFuzz::ListQuery(in, in.runtime.EngineClass("Vector4"), 16, [&](ScriptingObjectPtr list, unsigned char* out) {
            return reinterpret_cast<bool (*)(ScriptingObjectPtr, uint32_t*, double*)>(const_cast<void*>(function))(
                list, reinterpret_cast<uint32_t*>(out), reinterpret_cast<double*>(out + 8));
        });
    }});
    calls.push_back({"QueltEngine.XR.Tango.TangoDevice::TryGetLatestImageDataInternal", [](const void* function, GraphicsFuzzInput& in) {
        ModuleFamilyFuzz::ListQuery(in, in.runtime.Class("System", "Byte"), 1, [&](ScriptingObjectPtr list, unsigned char* out) {
            return reinterpret_cast<bool (*)(ScriptingObjectPtr, int32_t*, int32_t*, double*)>(const_cast<void*>(function))(
                list, reinterpret_cast<int32_t*>(out), reinterpret_cast<int32_t*>(out + 4), reinterpret_cast<double*>(out + 8));
        });
    }});
}
