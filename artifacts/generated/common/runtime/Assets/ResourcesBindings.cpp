// The internal calls of the managed Resources: the build's resource index searched by path, in
// which the script's path has its '\' read as '/' and letter case is ignored (the index keys are
// lower case). A GameObject entry answers a component type with its first such component.
#include <cstdint>

#include "artifacts/generated/common/runtime/Assets/AsyncOperationWrapper.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/LoadObjectsOperation.h"
#include "Runtime/Player/Loading/LoadResourceAsync.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"

namespace
{
// Answers script requests by turning a path into index entries, each entry into an instance ID,
// and that ID into a managed wrapper of the requested class. The two synchronous loads share the
// same filter, which may swap a GameObject for one of its components, and both drain pending
// procedural material work before they return. The asynchronous load and the unused-asset sweep
// instead hand back a managed wrapper around a queued operation. Type arguments that are checked
// here are checked before the index is searched.
char ResourcesLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Works on a UTF-8 copy, so the managed string is untouched. Replacing single bytes is sound
// because no multi-byte UTF-8 sequence contains the byte of a backslash. For example, UI\Icons
// becomes UI/Icons, with its letter case kept.
core::string ResourcesScriptPath(ScriptingStringPtr path)
{
    core::string text = ScriptingStringToUTF8(path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// The folder P holds the index path E: E starts with P (case ignored) and P is the whole of E, a
// folder of it, or empty.
bool ResourcesIsBelowFolder(const core::string& folder, const core::string& path)
{
    // Bounds the loop below, which indexes both strings up to the folder's length.
    if (folder.size() > path.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
    {
        if (ResourcesLowerAscii(folder[i]) != ResourcesLowerAscii(path[i]))
            return false;
    }
    // A matching prefix must also end at a path boundary. With folder "ui", the path "ui/icon"
    // passes because the character at index 2 is '/', while "uifonts/a" fails because it is 'f'. A
    // folder given as "ui/" ends in the separator itself, so it needs no further one.
    return folder.empty() || folder.size() == path.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// The object of an index entry as the requested class, after its dependencies are loaded: the
// object itself, a GameObject's first component of the class, or null.
ScriptingObjectPtr ResourcesQualifyingWrapper(int32_t instanceID, ScriptingClassPtr requested, ResourceManager& resources)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return nullptr;
    // Runs before the class test, so dependencies are loaded even for an object that is then
    // turned down.
    resources.PreloadDependencies(instanceID);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
    // The object itself wins over its components: a request for GameObject, or a base class of it,
    // stops here.
    if (wrapper != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(wrapper), requested))
        return wrapper;
    GameObject* gameObject = dynamic_cast<GameObject*>(object);
    if (gameObject == nullptr)
        return nullptr;
    // Components are tried in index order, so of several that qualify the lowest index is
    // returned.
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        ScriptingObjectPtr component = GetOrCreateManagedWrapper(gameObject->GetComponentPtrAtIndex(i));
        if (component != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(component), requested))
            return component;
    }
    return nullptr;
}

// Procedural materials queued by the loads finish before the script sees the result.
void ResourcesWaitForProceduralMaterials()
{
    const ProceduralMaterialServices* services = GetProceduralMaterialServices();
    if (services == nullptr || services->m_IsBusy == nullptr || services->m_Update == nullptr)
        return;
    // Blocks the calling thread, pumping the update until the service reports that it is idle.
    while (services->m_IsBusy())
        services->m_Update(false);
}

ScriptingClassPtr ResourcesRequestedClassOrRaise(ScriptingObjectPtr type)
{
    // The raise does not return, so the class lookup below is reached only with a type object.
    if (type == nullptr)
        RaiseNullReferenceExceptionMessage("(null)");
    return GetScriptingClassFromTypeObject(type);
}

ScriptingArrayPtr Resources_FindObjectsOfTypeAll(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, 2);
}

ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingObjectPtr type)
{
    ScriptingClassPtr requested = ResourcesRequestedClassOrRaise(type);
    ResourceManager* resources = GetResourceManager();
    ScriptingObjectPtr result = nullptr;
    if (resources != nullptr)
    {
        const ResourceManager::Range range = resources->GetResourcesByPath(ResourcesScriptPath(path));
        // Several entries can share one path. The walk ends at the first that yields an object of
        // the requested class, so entries of another class are passed over rather than ending the
        // search.
        for (auto entry = range.first; entry != range.second && result == nullptr; ++entry)
            result = ResourcesQualifyingWrapper(entry->second.m_InstanceID, requested, *resources);
    }
    ResourcesWaitForProceduralMaterials();
    return result;
}

ScriptingObjectPtr Resources_LoadAsyncInternal(ScriptingStringPtr path, ScriptingObjectPtr)
{
    return WrapNewAsyncOperation(LoadResourceAsync(ResourcesScriptPath(path)), kCoreRowResourceRequest, true);
}

ScriptingArrayPtr Resources_LoadAll(ScriptingStringPtr path, ScriptingObjectPtr type)
{
    // The path is checked before the type, so a call with both null reports the path.
    if (path == nullptr)
        RaiseArgumentException("Input path is null.");
    ScriptingClassPtr requested = ResourcesRequestedClassOrRaise(type);
    // Holds instance IDs, not wrappers; each is resolved again once the material work is done and
    // the array exists.
    dynamic_array<int32_t> found(kMemTempAlloc);
    if (ResourceManager* resources = GetResourceManager())
    {
        const core::string folder = ResourcesScriptPath(path);
        // Folder membership is a prefix test, so the whole index is walked. An empty folder
        // matches every entry.
        const ResourceManager::Range all = resources->GetAllResources();
        for (auto entry = all.first; entry != all.second; ++entry)
        {
            if (!ResourcesIsBelowFolder(folder, entry->first))
                continue;
            if (ScriptingObjectPtr wrapper = ResourcesQualifyingWrapper(entry->second.m_InstanceID, requested, *resources))
                found.push_back(GetInstanceIDOfWrapper(wrapper));
        }
    }
    ResourcesWaitForProceduralMaterials();
    // Without a resource manager or a match this is an empty array, not null. Its elements are
    // typed as the base object class, whatever class was requested.
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowObject), sizeof(ScriptingObjectPtr),
        static_cast<uint32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), GetOrCreateManagedWrapper(ResolveInstanceID(found[i])));
    return array;
}

ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path)
{
    // Called only for its null check; the type object itself is what the lookup receives. The path
    // is passed on with its backslashes unchanged.
    ResourcesRequestedClassOrRaise(type);
    return GetBuiltinResourceFromScript(type, ScriptingStringToUTF8(path));
}

void Resources_UnloadAsset(ScriptingObjectPtr asset)
{
    // A null wrapper raises nothing here; the unload call receives a null object.
    UnloadAssetFromScript(NativeOrNull<Object>(asset));
}

ScriptingObjectPtr Resources_UnloadUnusedAssets()
{
    return WrapNewAsyncOperation(QueueUnloadUnusedAssets(true), kCoreRowAsyncOperation, true);
}
} // namespace

#include "ResourcesBindings.gen.h"
