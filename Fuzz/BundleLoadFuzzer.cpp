// Whole asset-bundle loads from untrusted bytes, through the real load: the archive read from memory
// (converted into a folder of its own), from a file (opened in place or converted), mounted, its
// serialized file opened in its node, the bundle object loaded and checked for compatibility,
// registered, its assets looked up and loaded, and unloaded with them. Two bundles per input, so
// that name clashes and references from one to the other are reached. Every input starts from an
// empty registry and object registry, so a finding replays alone. Checked on every input:
// - a load that reports a failure has no bundle;
// - the registry lists each loaded bundle once, and a second bundle of a loaded one's files is
//   refused;
// - every name a bundle lists in the form of a query is one it contains, and asking for any ends;
// - unloading each bundle leaves no bundle registered, no converted folder in memory and no
//   loaded object.
//
// Input: byte 0 picks how each bundle loads (bit 0 and bit 1: the second, then the first, from a
// file rather than from memory); bytes 1 to 4 the first archive's length (little-endian, cut to the
// bytes there); then the first archive's bytes and the second's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"
#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// Asset names asked for per bundle: enough to reach the preload slices, few enough to stay fast.
constexpr size_t kBundleLoadFuzzMaxNames = 16;

std::string& ScratchFolder()
{
    static std::string folder;
    return folder;
}

void StartBundleLoadFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartFuzzObjectReadServices();
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    table.Build();
    Transform::InitializeClass();
    CreateBackgroundWorker();
    ScratchFolder() = MakeFuzzScratchFolder("QueltBundleLoadFuzz");
    QUELT_FUZZ_CHECK(!ScratchFolder().empty(), "no scratch folder");
}

size_t CountMemoryBundleFolders()
{
    FileListing listing(kMemTempAlloc);
    GetFileSystem()->EnumerateFolder("mem:/", listing, 0);
    size_t count = 0;
    for (const FileListingEntry& entry : listing)
        count += std::string(entry.m_Path).find("QueltAssetBundle") != std::string::npos ? 1 : 0;
    return count;
}

AssetBundle* LoadBundle(const uint8_t* bytes, size_t size, bool fromFile, size_t index)
{
    AssetBundleLoadOperation* load = nullptr;
    if (fromFile)
    {
        const std::string path = ScratchFolder() + "/bundle" + std::to_string(index);
        FILE* file = std::fopen(path.c_str(), "wb");
        QUELT_FUZZ_CHECK(file != nullptr, "the scratch bundle file cannot be written");
        if (size != 0)
            std::fwrite(bytes, 1, size, file);
        std::fclose(file);
        AssetBundleLoadFromFileOperation* fileLoad = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemTempAlloc);
        fileLoad->SetPath(core::string(path.c_str()));
        fileLoad->RunSynchronously();
        load = fileLoad;
    }
    else
    {
        AssetBundleLoadFromMemoryOperation* memoryLoad = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemTempAlloc);
        memoryLoad->RunSynchronously(bytes, size);
        load = memoryLoad;
    }
    AssetBundle* bundle = load->GetAssetBundle();
    // A file whose archive header does not read ends without a bundle and without a result code,
    // as a missing file does; every other failure has its code.
    QUELT_FUZZ_CHECK(bundle == nullptr || load->GetResult() == kAssetBundleLoadSuccess, "a failed load has a bundle");
    load->Release();
    return bundle;
}

// A built bundle stores its names as queries are compared: lower case, "/" only, no NUL inside.
// Stored names in another form are not found by themselves.
bool IsQueryForm(const core::string& name)
{
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (c == '\\' || c == '\0' || (c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

void ExerciseBundle(const AssetBundle& bundle)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    bundle.GetAllAssetNames(names);
    for (size_t i = 0; i < names.size() && i < kBundleLoadFuzzMaxNames; ++i)
    {
        if (IsQueryForm(names[i]))
            QUELT_FUZZ_CHECK(bundle.Contains(names[i].c_str()), "a bundle does not contain a name it lists");
        bundle.LoadAsset(names[i].c_str(), Object::GetClassTypeRecord());
        dynamic_array<Object*> withSubAssets(kMemTempAlloc);
        bundle.LoadAssetWithSubAssets(names[i].c_str(), Object::GetClassTypeRecord(), withSubAssets);
    }
    bundle.GetMainAsset();
    dynamic_array<core::string> scenes(kMemTempAlloc);
    bundle.GetAllScenePaths(scenes);
}

void CheckRegistry(const std::vector<AssetBundle*>& loaded)
{
    LoadedAssetBundleList registered;
    GetAllLoadedAssetBundles(registered);
    for (AssetBundle* bundle : loaded)
    {
        size_t listed = 0;
        for (const LoadedAssetBundle& entry : registered)
            listed += entry.bundle == bundle ? 1 : 0;
        QUELT_FUZZ_CHECK(listed <= 1, "the registry lists a loaded bundle twice");
    }
}

size_t CountLiveObjects()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Object::GetClassTypeRecord(), objects);
    return objects.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    StartBundleLoadFuzzing();
    CreateStoredObjectManager();
    const size_t objectsBefore = CountLiveObjects();

    uint32_t firstSize = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    const uint8_t* first = data + 5;
    const size_t left = size - 5;
    if (firstSize > left)
        firstSize = uint32_t(left);
    std::vector<AssetBundle*> loaded;
    const uint8_t* parts[] = {first, first + firstSize};
    const size_t sizes[] = {firstSize, left - firstSize};
    for (size_t i = 0; i < 2; ++i)
    {
        const bool fromFile = (data[0] & (i == 0 ? 2u : 1u)) != 0;
        if (AssetBundle* bundle = LoadBundle(parts[i], sizes[i], fromFile, i))
            loaded.push_back(bundle);
    }
    // The same bytes loaded twice are the same files: the second is refused.
    if (sizes[0] == sizes[1] && sizes[0] != 0 && std::equal(parts[0], parts[0] + sizes[0], parts[1]))
        QUELT_FUZZ_CHECK(loaded.size() <= 1, "a bundle of a loaded bundle's files was loaded again");
    CheckRegistry(loaded);
    for (AssetBundle* bundle : loaded)
        ExerciseBundle(*bundle);
    GetStoredObjectManager()->IntegrateAllPending();

    // Each bundle is unloaded by its own handle, as a script does (a bundle the registry does not
    // list, one stored without a name, is out of reach of the unload of every listed bundle).
    std::vector<int32_t> loadedIDs;
    for (AssetBundle* bundle : loaded)
        loadedIDs.push_back(bundle->GetInstanceID());
    for (const int32_t id : loadedIDs)
    {
        if (Object* object = FindRegisteredObject(id))
            UnloadAssetBundle(static_cast<AssetBundle&>(*object), true);
    }
    UnloadAllAssetBundles(true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    GetStoredObjectManager()->IntegrateAllPending();
    LoadedAssetBundleList registered;
    GetAllLoadedAssetBundles(registered);
    QUELT_FUZZ_CHECK(registered.empty(), "a bundle is still registered after every bundle was unloaded");
    QUELT_FUZZ_CHECK(CountMemoryBundleFolders() == 0, "a converted bundle folder outlived its bundle");
    QUELT_FUZZ_CHECK(CountLiveObjects() == objectsBefore, "objects of an unloaded bundle are still loaded");
    DestroyStoredObjectManager();
    return 0;
}
