// The internal calls of the managed AssetBundle, its two request classes and AssetBundleManifest.
// A synchronous load runs its operation to completion on the calling thread and drops it before
// returning; an asynchronous one hands the operation to a request wrapper, which holds it until
// its finalizer. A null byte array starts no load at all.
#include <cstdint>

#include "artifacts/generated/common/runtime/Assets/AsyncOperationWrapper.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"
#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"
#include "Runtime/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleManifest.h"
#include "Runtime/Bundles/AssetBundleRequest.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"

namespace
{
// Turns the instance ID a load leaves behind into a managed wrapper. ID 0 stands for no bundle and
// gives null; otherwise the object already in memory is preferred, and loading it by ID is only
// the fallback.
ScriptingObjectPtr BundleWrapperOfInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID, false);
    if (object == nullptr)
        object = LoadObjectForInstanceID(instanceID);
    return GetOrCreateManagedWrapper(object);
}

// Builds a managed array of the same length and order as the native list, wrapping each object on
// the way. An empty list gives an array of length zero, not null.
ScriptingArrayPtr BundleObjectArray(const dynamic_array<Object*>& objects, ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = NewScriptingArray(elementClass, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(objects.size()));
    // Elements go in through the setter, not by a raw write, because they are managed references.
    for (size_t i = 0; i < objects.size(); ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), GetOrCreateManagedWrapper(objects[i]));
    return array;
}

// The string counterpart of BundleObjectArray. Each text is passed with its explicit length, so
// the conversion does not depend on finding a terminator.
ScriptingArrayPtr BundleStringArray(const dynamic_array<core::string>& texts)
{
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(ScriptingObjectPtr),
        static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        SetScriptingArrayElementString(array, static_cast<int>(i),
            ScriptingStringFromUTF8Length(texts[i].c_str(), static_cast<uint32_t>(texts[i].size())));
    return array;
}

// The bundle a finished synchronous load made, and the operation dropped.
ScriptingObjectPtr BundleFinishSynchronousLoad(AssetBundleLoadOperation* operation)
{
    // The ID has to be read before Release, which may destroy the operation. The bundle is then
    // found through the ID alone.
    const int32_t instanceID = operation->GetAssetBundleInstanceID();
    operation->Release();
    return BundleWrapperOfInstanceID(instanceID);
}

// A null type object gives a null native type, which the load calls receive as it is; the managed
// class is looked up only for a real type.
const TypeRecord* BundleNativeTypeOf(ScriptingObjectPtr type)
{
    return type != nullptr ? GetNativeTypeForScriptingClass(GetScriptingClassFromTypeObject(type)) : nullptr;
}

// The gate for the calls that load assets: it first raises for a missing native bundle, then for
// one that holds streamed scenes. Callers run it before they convert the asset name, so neither
// raise leaves a converted text behind.
AssetBundle& AssetBundleForAssetsOrRaise(ScriptingObjectPtr self)
{
    AssetBundle& bundle = NativeOrRaise<AssetBundle>(self);
    if (bundle.m_IsStreamedSceneAssetBundle)
        RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
    return bundle;
}

// Reading the bundle of an unfinished request blocks: the calling thread drives the preload
// manager until the operation reports done. The operation is not released here, since the wrapper
// still owns its reference until the finalizer.
ScriptingObjectPtr AssetBundleCreateRequest_get_assetBundle(ScriptingObjectPtr self)
{
    AssetBundleLoadOperation& operation = AsyncOperationOrRaise<AssetBundleLoadOperation>(self);
    // Waiting without updating would risk never ending, because this thread may be the one that
    // has to carry the loading forward.
    while (!operation.IsDone())
        GetPreloadManager().UpdatePreloading();
    return BundleWrapperOfInstanceID(operation.GetAssetBundleInstanceID());
}

// Only clears a flag on the operation, which is already started by the time a script holds its
// request.
void AssetBundleCreateRequest_DisableCompatibilityChecks(ScriptingObjectPtr self)
{
    AsyncOperationOrRaise<AssetBundleLoadOperation>(self).m_CompatibilityChecks = false;
}

// Unlike the assetBundle getter this has no waiting loop of its own; whatever GetAsset answers is
// wrapped.
ScriptingObjectPtr AssetBundleRequest_get_asset(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(AsyncOperationOrRaise<AssetBundleRequest>(self).GetAsset());
}

// The array's element class is the base Object row, because the assets of one request can be of
// different types.
ScriptingArrayPtr AssetBundleRequest_get_allAssets(ScriptingObjectPtr self)
{
    AssetBundleRequest& request = AsyncOperationOrRaise<AssetBundleRequest>(self);
    dynamic_array<Object*> assets(kMemTempAlloc);
    request.GetAllAssets(assets);
    return BundleObjectArray(assets, GetCoreScriptingClasses().Class(kCoreRowObject));
}

void AssetBundle_UnloadAllAssetBundles(bool unloadAllObjects)
{
    UnloadAllAssetBundles(unloadAllObjects);
}

// Copies the bundle pointers out of the manager's entries into a plain object list, the form
// BundleObjectArray takes.
ScriptingArrayPtr AssetBundle_GetAllLoadedAssetBundles_Internal()
{
    LoadedAssetBundleList loaded;
    GetAssetBundleManager().GetLoadedAssetBundles(loaded);
    dynamic_array<Object*> bundles(kMemTempAlloc);
    for (const LoadedAssetBundle& entry : loaded)
        bundles.push_back(entry.bundle);
    // The elements are typed as AssetBundle, not as the base Object class that the asset lists
    // use.
    return BundleObjectArray(bundles, FindQueltEngineClass("AssetBundle"));
}

// Sets up a file load without starting it, so the synchronous and asynchronous calls share the
// same fields. The label tells how long the operation lives: the temporary one for a load released
// before the call returns, the default one for a load that outlives it.
AssetBundleLoadFromFileOperation* NewBundleFileLoad(MemLabelIdentifier label, ScriptingStringPtr path, uint32_t crc, uint64_t offset)
{
    auto* operation = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(label);
    operation->m_ExpectedCrc = crc;
    operation->SetPath(ScriptingStringToUTF8(path));
    operation->m_Offset = offset;
    return operation;
}

// The checksum, path and offset are all in place before StartAsync, which may begin reading at
// once. The request wrapper then takes over the caller's reference, so nothing is released here.
ScriptingObjectPtr AssetBundle_LoadFromFileAsync(ScriptingStringPtr path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation = NewBundleFileLoad(kMemDefault, path, crc, offset);
    operation->StartAsync();
    return WrapNewAsyncOperation(operation, kCoreRowAssetBundleCreateRequest, true);
}

// Uses the temporary label because BundleFinishSynchronousLoad releases the operation before this
// returns.
ScriptingObjectPtr AssetBundle_LoadFromFile(ScriptingStringPtr path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation = NewBundleFileLoad(kMemTempAlloc, path, crc, offset);
    operation->RunSynchronously();
    return BundleFinishSynchronousLoad(operation);
}

// Carries only the label and checksum; the bytes are not stored here but go to the start call of
// either variant.
AssetBundleLoadFromMemoryOperation* NewBundleMemoryLoad(MemLabelIdentifier label, uint32_t crc)
{
    auto* operation = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(label);
    operation->m_ExpectedCrc = crc;
    return operation;
}

// Null bytes give a null request, so the script gets no operation to wait on.
ScriptingObjectPtr AssetBundle_LoadFromMemoryAsync(ScriptingArrayPtr bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    AssetBundleLoadFromMemoryOperation* operation = NewBundleMemoryLoad(kMemDefault, crc);
    // The element size of 1 makes the address of element 0 the start of the bytes, and the array
    // length is then the byte count.
    operation->StartAsync(GetScriptingArrayElementPtr(bytes, 0, 1), static_cast<uint64_t>(GetScriptingArrayLength(bytes)));
    return WrapNewAsyncOperation(operation, kCoreRowAssetBundleCreateRequest, true);
}

// Differs from the asynchronous call in running the load to its end here, so the result is the
// bundle's wrapper and not a request.
ScriptingObjectPtr AssetBundle_LoadFromMemory(ScriptingArrayPtr bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    AssetBundleLoadFromMemoryOperation* operation = NewBundleMemoryLoad(kMemTempAlloc, crc);
    operation->RunSynchronously(GetScriptingArrayElementPtr(bytes, 0, 1), static_cast<uint64_t>(GetScriptingArrayLength(bytes)));
    return BundleFinishSynchronousLoad(operation);
}

// Besides the checksum and buffer size, the operation gets the managed stream and the domain that
// is current on the calling thread. It must therefore be created from the script's own call, where
// that domain is the right one.
AssetBundleLoadFromStreamOperation* NewBundleStreamLoad(MemLabelIdentifier label, ScriptingObjectPtr stream, uint32_t crc,
    uint32_t readBufferSize)
{
    auto* operation = CreateAsyncOperation<AssetBundleLoadFromStreamOperation>(label);
    operation->m_ExpectedCrc = crc;
    operation->m_Stream = stream;
    operation->m_Domain = reinterpret_cast<ScriptingDomain*>(GetCurrentScriptingDomain());
    operation->m_ReadBufferSize = readBufferSize;
    return operation;
}

// The stream form keeps no wrapper in its operation: its completion raises no managed event.
ScriptingObjectPtr AssetBundle_LoadFromStreamAsyncInternal(ScriptingObjectPtr stream, uint32_t crc, uint32_t readBufferSize)
{
    AssetBundleLoadFromStreamOperation* operation = NewBundleStreamLoad(kMemDefault, stream, crc, readBufferSize);
    operation->StartAsync();
    return WrapNewAsyncOperation(operation, kCoreRowAssetBundleCreateRequest, false);
}

// The same stream setup as the asynchronous form, but run to completion on the calling thread and
// released before the return.
ScriptingObjectPtr AssetBundle_LoadFromStreamInternal(ScriptingObjectPtr stream, uint32_t crc, uint32_t readBufferSize)
{
    AssetBundleLoadFromStreamOperation* operation = NewBundleStreamLoad(kMemTempAlloc, stream, crc, readBufferSize);
    operation->RunSynchronously();
    return BundleFinishSynchronousLoad(operation);
}

ScriptingObjectPtr AssetBundle_get_mainAsset(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(NativeOrRaise<AssetBundle>(self).GetMainAsset());
}

// Reads the flag without the streamed scene gate, so a script can ask this before it calls an
// asset load that would raise.
bool AssetBundle_get_isStreamedSceneAssetBundle(ScriptingObjectPtr self)
{
    return NativeOrRaise<AssetBundle>(self).m_IsStreamedSceneAssetBundle;
}

// The calls that convert a name raise for a missing object only once the text is freed again: a
// raise never returns to free it.
bool AssetBundle_Contains(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Takes a null bundle without raising, so the text can be converted and freed first; the raise
    // follows after the inner block.
    const AssetBundle* bundle = NativeOrNull<AssetBundle>(self);
    bool found = false;
    {
        core::string lowered = ScriptingStringToUTF8(name);
        // Lowers only the ASCII letters, in place: "Assets/Hero.PNG" becomes "assets/hero.png",
        // while the bytes of other UTF-8 characters stay as they are. The lookup is thus made with
        // a lower-case name however the script wrote it.
        for (char& c : lowered)
        {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        // The null test comes first, so a missing bundle skips the lookup and reaches the raise
        // below with found still false.
        found = bundle != nullptr && bundle->Contains(lowered.c_str());
    }
    if (bundle == nullptr)
        RaiseNullReferenceException();
    return found;
}

// Ignores its arguments and returns null; even a wrapper without a native bundle raises nothing
// here. LoadAsync and LoadAll below behave the same way.
ScriptingObjectPtr AssetBundle_Load(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)
{
    return nullptr;
}

ScriptingObjectPtr AssetBundle_LoadAsync(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)
{
    return nullptr;
}

ScriptingArrayPtr AssetBundle_LoadAll(ScriptingObjectPtr, ScriptingObjectPtr)
{
    return nullptr;
}

// The bundle is checked before the name is converted. The converted text is a temporary that lives
// until the whole statement ends, so its c_str() stays valid during the load.
ScriptingObjectPtr AssetBundle_LoadAsset_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type)
{
    AssetBundle& bundle = AssetBundleForAssetsOrRaise(self);
    return GetOrCreateManagedWrapper(bundle.LoadAsset(ScriptingStringToUTF8(name).c_str(), BundleNativeTypeOf(type)));
}

// The common path of both asynchronous asset loads, which differ only in withSubAssets.
ScriptingObjectPtr BundleLoadAssetAsync(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type, bool withSubAssets)
{
    AssetBundle& bundle = AssetBundleForAssetsOrRaise(self);
    AssetBundleRequest* request = LoadAssetAsyncCommon(&bundle, ScriptingStringToUTF8(name).c_str(), BundleNativeTypeOf(type), withSubAssets);
    // The row has to match the operation's class: the request getters cast the native pointer to
    // AssetBundleRequest without a check, so a wrapper of another row's operation would be read as
    // the wrong type.
    return WrapNewAsyncOperation(request, kCoreRowAssetBundleRequest, true);
}

ScriptingObjectPtr AssetBundle_LoadAssetAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type)
{
    return BundleLoadAssetAsync(self, name, type, false);
}

// Returns the asset and its sub-assets as one array of the base Object class, filled by the bundle
// into a temporary list.
ScriptingArrayPtr AssetBundle_LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type)
{
    AssetBundle& bundle = AssetBundleForAssetsOrRaise(self);
    dynamic_array<Object*> assets(kMemTempAlloc);
    bundle.LoadAssetWithSubAssets(ScriptingStringToUTF8(name).c_str(), BundleNativeTypeOf(type), assets);
    return BundleObjectArray(assets, GetCoreScriptingClasses().Class(kCoreRowObject));
}

ScriptingObjectPtr AssetBundle_LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name,
    ScriptingObjectPtr type)
{
    return BundleLoadAssetAsync(self, name, type, true);
}

// Raises for a missing bundle before anything is unloaded; the flag is passed on unchanged.
void AssetBundle_Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects)
{
    UnloadAssetBundle(NativeOrRaise<AssetBundle>(self), unloadAllLoadedObjects);
}

// Goes past the streamed scene gate, so it answers for scene bundles too. The names are gathered
// in a temporary native list and then copied into managed strings.
ScriptingArrayPtr AssetBundle_GetAllAssetNames(ScriptingObjectPtr self)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    NativeOrRaise<AssetBundle>(self).GetAllAssetNames(names);
    return BundleStringArray(names);
}

ScriptingArrayPtr AssetBundle_GetAllScenePaths(ScriptingObjectPtr self)
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    NativeOrRaise<AssetBundle>(self).GetAllScenePaths(paths);
    return BundleStringArray(paths);
}

ScriptingArrayPtr AssetBundleManifest_GetAllAssetBundles(ScriptingObjectPtr self)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    NativeOrRaise<AssetBundleManifest>(self).GetAllAssetBundles(names);
    return BundleStringArray(names);
}

ScriptingArrayPtr AssetBundleManifest_GetAllAssetBundlesWithVariant(ScriptingObjectPtr self)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    NativeOrRaise<AssetBundleManifest>(self).GetAllAssetBundlesWithVariant(names);
    return BundleStringArray(names);
}

// The manifest of a wrapper, checked before the name is converted: a raise leaves no text behind.
AssetBundleManifest& BundleManifestOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<AssetBundleManifest>(self);
}

// The hash is too large for a plain return value in this call form, so it is written through the
// caller's pointer. When the manifest is missing, the raise comes first and the pointer is not
// written.
void AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ScriptingStringPtr name, Hash128* hash)
{
    AssetBundleManifest& manifest = BundleManifestOrRaise(self);
    *hash = manifest.GetAssetBundleHash(ScriptingStringToUTF8(name).c_str());
}

// Asks only for the bundles the named one depends on directly; GetAllDependencies takes the same
// steps with the manifest's wider query.
ScriptingArrayPtr AssetBundleManifest_GetDirectDependencies(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AssetBundleManifest& manifest = BundleManifestOrRaise(self);
    dynamic_array<core::string> names(kMemTempAlloc);
    manifest.GetDirectDependencies(ScriptingStringToUTF8(name).c_str(), names);
    return BundleStringArray(names);
}

ScriptingArrayPtr AssetBundleManifest_GetAllDependencies(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AssetBundleManifest& manifest = BundleManifestOrRaise(self);
    dynamic_array<core::string> names(kMemTempAlloc);
    manifest.GetAllDependencies(ScriptingStringToUTF8(name).c_str(), names);
    return BundleStringArray(names);
}
} // namespace

#include "AssetBundleBindings.gen.h"
