#include "Runtime/Mono/ManagedCodeLocation.h"

#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"

namespace
{
// The runtime's table entry of a compiled method starts with the method: the runtime keeps that
// field first so that the entry can stand in its hash table of methods. Entries of trampolines,
// whose first field is something else, are not returned by the table lookup.
MonoMethod* MethodOfJitInfo(MonoJitInfo* info)
{
    return *reinterpret_cast<MonoMethod**>(info);
}
} // namespace

bool DescribeManagedCodeAddress(void* address, ManagedCodeLocation& location)
{
    if (!IsManagedRuntimeInitialized())
        return false;
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    MonoDomain* domain = api.mono_domain_get();
    if (domain == nullptr)
        return false;
    MonoJitInfo* info = api.mono_jit_info_table_find(domain, address);
    if (info == nullptr)
        return false;
    MonoMethod* method = MethodOfJitInfo(info);
    location.methodName = api.mono_method_get_name(method);
    if (char* fullName = api.mono_method_full_name(method, 1))
    {
        location.fullMethodName = fullName;
        api.mono_quelt_g_free(fullName);
    }
    location.imageName = api.mono_image_get_name(api.mono_class_get_image(api.mono_method_get_class(method)));
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(api.mono_jit_info_get_code_start(info));
    if (MonoDebugSourceLocation* source = api.mono_debug_lookup_source_location(method, static_cast<uint32_t>(offset), domain))
    {
        location.sourceFile = source->source_file != nullptr ? source->source_file : "";
        location.sourceLine = static_cast<int32_t>(source->row);
        api.mono_debug_free_source_location(source);
    }
    return true;
}
