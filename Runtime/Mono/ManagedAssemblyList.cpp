/*
 * Keeps a process-wide list that ties an assembly's file name to its image, in the order the names
 * were first recorded. Loading an assembly records it here, and class searches walk the list after
 * the core library. Names are compared byte for byte, so case matters, and nothing here locks.
 * Forgetting an image keeps its entry with a null image, so a later load under the same name takes
 * its old place in the search order.
 */
#include "Runtime/Mono/ManagedAssemblyList.h"

#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"

namespace
{
struct ManagedAssemblyEntry
{
    core::string fileName;
    ScriptingImagePtr image;
};
} // namespace

// Its string and pointer hold no address of the entry itself.
template <>
struct IsByteRelocatable<ManagedAssemblyEntry> : std::true_type
{
};

namespace
{
dynamic_array<ManagedAssemblyEntry>& ManagedAssemblies()
{
    static dynamic_array<ManagedAssemblyEntry> assemblies(kMemMono);
    return assemblies;
}
} // namespace

ScriptingImagePtr LoadManagedAssembly(const char* path)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    MonoAssembly* assembly = api.mono_domain_assembly_open(api.mono_domain_get(), path);
    if (assembly == nullptr)
        return nullptr;
    ScriptingImagePtr image = api.mono_assembly_get_image(assembly);
    // The folder is dropped, so loading "a/X.dll" and then "b/X.dll" leaves one entry "X.dll" with
    // the second image.
    RegisterManagedAssemblyImage(GetLastPathNameComponent(core::string(path)).c_str(), image);
    return image;
}

void RegisterManagedAssemblyImage(const char* fileName, ScriptingImagePtr image)
{
    for (ManagedAssemblyEntry& entry : ManagedAssemblies())
    {
        if (std::strcmp(entry.fileName.c_str(), fileName) == 0)
        {
            entry.image = image;
            return;
        }
    }
    ManagedAssemblies().push_back(ManagedAssemblyEntry{core::string(fileName), image});
}

void ForgetManagedAssemblyImage(ScriptingImagePtr image)
{
    if (image == nullptr)
        return;
    // The loop runs to the end because one image may stand under several names.
    for (ManagedAssemblyEntry& entry : ManagedAssemblies())
        if (entry.image == image)
            entry.image = nullptr;
}

ScriptingImagePtr FindManagedAssemblyImage(const char* fileName)
{
    for (const ManagedAssemblyEntry& entry : ManagedAssemblies())
        if (std::strcmp(entry.fileName.c_str(), fileName) == 0)
            return entry.image;
    return nullptr;
}

ScriptingClassPtr FindClassInLoadedAssemblies(const char* nameSpace, const char* name)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    if (ScriptingClassPtr klass = api.mono_class_from_name(api.mono_get_corlib(), nameSpace, name))
        return klass;
    // List order decides when two assemblies define the same class; entries with a forgotten image
    // are passed over.
    for (const ManagedAssemblyEntry& entry : ManagedAssemblies())
        if (entry.image != nullptr)
            if (ScriptingClassPtr klass = api.mono_class_from_name(entry.image, nameSpace, name))
                return klass;
    return nullptr;
}

void ClearManagedAssemblyImages()
{
    ManagedAssemblies().clear();
}
