#pragma once
// The safety handle, unsafe memory and property name bindings the graphics binding fuzz target
// calls, the array-taking ones first. A script cannot make a handle's node pointer up, so the
// handles are live, released, node-less or copies of those with fuzzed version bits; the blocks a
// fuzzed Malloc gives are freed again under the same allocator kind.
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"

namespace SafetyFuzz
{
// Calls the binding on a handle the input picks: a fresh one, one released already, one without
// a node; its version bits fuzzed half the time. A fresh handle's node goes back to the pool after
// the call (a second release only logs).
inline void HandleCall(const void* function, GraphicsFuzzInput& in)
{
    AtomicSafetyHandle created;
    AtomicSafetyHandle handle;
    switch (in.reader.Byte() % 3)
    {
    case 0:
        created = handle = AtomicSafetyHandle::Create();
        break;
    case 1:
        handle = AtomicSafetyHandle::Create();
        AtomicSafetyHandle::Release(handle);
        break;
    default:
        break;
    }
    if (in.Bool())
        handle.version ^= static_cast<uint32_t>(in.Int()) & 7u;
    const auto raised = CatchManaged([&] { reinterpret_cast<void (*)(AtomicSafetyHandle*)>(const_cast<void*>(function))(&handle); });
    if (created.versionNode != nullptr)
        AtomicSafetyHandle::Release(created);
    if (raised)
        throw *raised;
}
} // namespace SafetyFuzz

inline void AddSafetyFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    calls.push_back({"QueltEngine.UnsafeUtility::MemCpy", [](const void* function, GraphicsFuzzInput& in) {
        // The copy's 32-bit count of a 64-bit size: the high word is noise, the low one fits both blocks.
        ScriptingArrayPtr source = in.runtime.NewArray(in.runtime.Class("System", "Byte"), 1, 64);
        ScriptingArrayPtr destination = in.runtime.NewArray(in.runtime.Class("System", "Byte"), 1, 64);
        const int64_t low = static_cast<int64_t>(in.reader.Byte() % 65) - (in.Bool() ? 65 : 0);
        const int64_t size = (static_cast<int64_t>(in.Int()) << 32) | static_cast<uint32_t>(static_cast<int32_t>(low));
        reinterpret_cast<void (*)(void*, const void*, int64_t)>(const_cast<void*>(function))(
            GetScriptingArrayElementPtr(destination, 0, 1), GetScriptingArrayElementPtr(source, 0, 1), size);
    }});
    calls.push_back({"QueltEngine.UnsafeUtility::Malloc", [](const void* function, GraphicsFuzzInput& in) {
        // Small sizes, or negative ones (which give null). A huge positive size is a script's real
        // request for that much memory, which the fuzz process's allocation limit would refuse.
        const int64_t size = in.Bool() ? -static_cast<int64_t>(in.reader.U64() >> 1) - 1 : static_cast<int64_t>(in.reader.Below(4096));
        // Any alignment, except that a power of two beyond a page stands for the page: the block of
        // a gigabyte's alignment is a real request for that much address space.
        int32_t alignment = in.Bool() ? in.Int() : static_cast<int32_t>(1u << in.reader.Below(12));
        if (alignment > 4096 && (alignment & (alignment - 1)) == 0)
            alignment = 4096;
        const int32_t allocator = in.Int() % 6;
        void* block = reinterpret_cast<void* (*)(int64_t, int32_t, int32_t)>(const_cast<void*>(function))(size, alignment, allocator);
        if (block == nullptr)
            return;
        QUELT_FUZZ_CHECK(alignment > 0 && (alignment & (alignment - 1)) == 0 && allocator >= 2 && allocator <= 4 && size >= 0,
            "Malloc gave a block for an allocator kind or alignment it refuses");
        QUELT_FUZZ_CHECK(reinterpret_cast<uintptr_t>(block) % static_cast<uintptr_t>(alignment) == 0, "Malloc's block is misaligned");
        FreeMemory(block, allocator == 2 ? kMemTempAlloc : allocator == 3 ? kMemTempJobAlloc : kMemNativeArray);
    }});
    calls.push_back({"QueltEngine.UnsafeUtility::Free", [](const void* function, GraphicsFuzzInput& in) {
        // Only a kind without a label may see a pointer it did not allocate: it must free nothing.
        int32_t allocator = in.Int();
        if (allocator >= 2 && allocator <= 4)
            allocator = 1;
        ScriptingArrayPtr block = in.runtime.NewArray(in.runtime.Class("System", "Byte"), 1, 16);
        reinterpret_cast<void (*)(void*, int32_t)>(const_cast<void*>(function))(GetScriptingArrayElementPtr(block, 0, 1), allocator);
    }});
    calls.push_back({"QueltEngine.UnsafeUtility::LogError", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingStringPtr message = in.String();
        ScriptingStringPtr file = in.String();
        reinterpret_cast<void (*)(ScriptingStringPtr, ScriptingStringPtr, int32_t)>(const_cast<void*>(function))(message, file, in.Int());
    }});
    calls.push_back({"QueltEngine.UnsafeUtility::SizeOfStruct", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr type = in.Bool() ? in.runtime.TypeObjectOf(in.runtime.EngineClass("Vector3")) : nullptr;
        reinterpret_cast<int32_t (*)(ScriptingObjectPtr)>(const_cast<void*>(function))(type);
    }});
    calls.push_back({"QueltEngine.PropertyNameUtils::PropertyNameFromString_Injected", [](const void* function, GraphicsFuzzInput& in) {
        int32_t identifier = 0;
        ScriptingStringPtr name = in.String();
        reinterpret_cast<void (*)(ScriptingStringPtr, int32_t*)>(const_cast<void*>(function))(name, &identifier);
        QUELT_FUZZ_CHECK(name != nullptr || identifier == 0, "a null name has an identifier");
    }});
    for (const char* name : {"QueltEngine.AtomicSafetyHandle::Release_Injected", "QueltEngine.AtomicSafetyHandle::PrepareUndisposable",
             "QueltEngine.AtomicSafetyHandle::UseSecondaryVersion", "QueltEngine.AtomicSafetyHandle::BumpSecondaryVersion",
             "QueltEngine.AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease_Injected",
             "QueltEngine.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected",
             "QueltEngine.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected",
             "QueltEngine.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected"})
        calls.push_back({name, &SafetyFuzz::HandleCall});
    calls.push_back({"QueltEngine.AtomicSafetyHandle::Create_Injected", [](const void* function, GraphicsFuzzInput&) {
        AtomicSafetyHandle handle;
        reinterpret_cast<void (*)(AtomicSafetyHandle*)>(const_cast<void*>(function))(&handle);
        QUELT_FUZZ_CHECK(handle.versionNode != nullptr, "a created handle has no node");
        AtomicSafetyHandle::Release(handle);
    }});
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareSafetyFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
}
