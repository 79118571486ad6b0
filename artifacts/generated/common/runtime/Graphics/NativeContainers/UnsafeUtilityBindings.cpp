// The internal calls of UnsafeUtility. Memory is allocated and freed under the label of the
// managed allocator kind (2 TempAlloc, 3 TempJobAlloc, 4 NativeArray); any other kind allocates
// and frees nothing. Static calls without a receiver; they touch no engine object.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// An error attributed to the caller's file and line.
constexpr uint32_t kUnsafeUtilityLogErrorMode = 0x40100;

// The label of a managed allocator kind; false for a kind that has none.
bool UnsafeUtilityAllocatorLabel(int32_t allocator, MemLabelIdentifier& label)
{
    switch (allocator)
    {
    case 2:
        label = kMemTempAlloc;
        return true;
    case 3:
        label = kMemTempJobAlloc;
        return true;
    case 4:
        label = kMemNativeArray;
        return true;
    default:
        return false;
    }
}

void* UnsafeUtility_Malloc(int64_t size, int32_t alignment, int32_t allocator)
{
    // The first use keeps a small block for the process, as the native containers expect.
    static void* s_UnsafeUtilityFirstBlock = AllocateMemory(4, kDefaultMemoryAlignment, kMemNativeArray);
    (void)s_UnsafeUtilityFirstBlock;
    MemLabelIdentifier label;
    if (!UnsafeUtilityAllocatorLabel(allocator, label))
        return nullptr;
    // A script's size and alignment are untrusted: an alignment that is no power of two, or a
    // negative size, gives no block rather than one the allocator cannot honour.
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0 || size < 0)
        return nullptr;
    return AllocateMemory(static_cast<size_t>(size), static_cast<size_t>(alignment), label, kAllocateOptionReturnNullIfOutOfMemory);
}

void UnsafeUtility_Free(void* memory, int32_t allocator)
{
    MemLabelIdentifier label;
    if (UnsafeUtilityAllocatorLabel(allocator, label))
        FreeMemory(memory, label);
}

void UnsafeUtility_MemCpy(void* destination, const void* source, int64_t size)
{
    // The size counts as a 32-bit signed number: a negative one copies nothing.
    const int32_t count = static_cast<int32_t>(size);
    if (count > 0)
        std::memmove(destination, source, static_cast<size_t>(count));
}

int32_t UnsafeUtility_SizeOfStruct(ScriptingObjectPtr type)
{
    // The runtime's instance size of a value type counts the boxed object's header, which a
    // struct laid out in native memory does not have.
    return GetScriptingTypeObjectValueSize(type);
}

void UnsafeUtility_LogError(ScriptingStringPtr message, ScriptingStringPtr filename, int32_t line)
{
    const core::string text = ScriptingStringToUTF8(message);
    const core::string file = ScriptingStringToUTF8(filename);
    ReportLogEntry(text.c_str(), 0, file.c_str(), line, kUnsafeUtilityLogErrorMode);
}
} // namespace

#include "UnsafeUtilityBindings.gen.h"
