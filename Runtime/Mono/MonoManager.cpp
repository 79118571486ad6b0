/*
 * Loads the managed assemblies in two passes, the engine's first and the game's second, and keeps
 * their images in slots that run parallel to the list of assembly names. ApplyLoadedState drives
 * both passes: script instances, wrappers and old images are let go, the engine assemblies are
 * loaded, the core class tables are filled and checked, and only then do the game's assemblies
 * follow. Class lookups later go through the same slots, or through the images registered by file
 * name. Script IDs and script caches sit in two sorted arrays that are read by binary search, so
 * every insertion has to keep their order.
 */
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedThreadStateScope.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptComponentClass.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Time/ProcessClock.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(MonoManager, 116)

namespace
{
constexpr int32_t kMonoManagerTypeVersion = 3;
constexpr const char* kManagedFolder = "Managed";
constexpr const char* kEngineAssemblyName = "QueltEngine.dll";

int IsPlatformAssemblyForRuntime(const char* path)
{
    return IsPlatformAssemblyPath(path) ? 1 : 0;
}

template<class T>
void InsertArrayElementAt(dynamic_array<T>& array, size_t position, const T& value)
{
    array.push_back(value);
    MoveArrayElement(array, array.size() - 1, position);
}

struct MonoScriptReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<MonoScript>";
};
using MonoScriptReference = StoredReference<MonoScriptReferenceNames>;
/// "m_Scripts" is stored as a "set" of references.
struct MonoScriptReferenceSet : dynamic_array<MonoScriptReference>
{
    MonoScriptReferenceSet() : dynamic_array<MonoScriptReference>(kMemTempAlloc) {}
};

core::string ManagedPath(const core::string& name)
{
    return AppendPathName(core::string(kManagedFolder), name);
}

// A cleared image leaves the lookups by file name too, so none of them finds it after a reload.
void ForgetImage(ScriptingImagePtr& image)
{
    ForgetManagedAssemblyImage(image);
    image = nullptr;
}

// Set by the script component class: releases a behaviour's managed instance before a reload.
void (*s_ReleaseScriptInstance)(Object& behaviour) = nullptr;
} // namespace

template<>
struct SerializeTraits<MonoScriptReferenceSet>
{
    static const char* GetTypeString() { return "set"; }
    template<class TransferFunction>
    static void Transfer(MonoScriptReferenceSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(MonoScriptReferenceSet& data, size_t count) { data.resize_initialized(count); }
};
template<>
inline constexpr size_t kTransferMinimumBytes<MonoScriptReferenceSet> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<MonoScriptReferenceSet> = true;

AssemblyMask::AssemblyMask(size_t bitCount) : m_Words(kMemDefault), m_BitCount(bitCount)
{
    m_Words.resize_initialized((bitCount + 31) / 32, 0u);
}

void AssemblyMask::Set(size_t bit, bool value)
{
    // A bit past the end is ignored, which keeps the word index inside m_Words. Bit 37 of a 40-bit
    // mask is bit 5 of word 1.
    if (bit >= m_BitCount)
        return;
    if (value)
        m_Words[bit / 32] |= 1u << (bit % 32);
    else
        m_Words[bit / 32] &= ~(1u << (bit % 32));
}

bool AssemblyMask::Any() const
{
    for (uint32_t word : m_Words)
        if (word != 0)
            return true;
    return false;
}

AssemblyReloadContext::AssemblyReloadContext() : instanceIDs(kMemMono)
{
}

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scripts(kMemScriptManager), m_ScriptCaches(kMemScriptManager),
      m_AssemblyNames(kMemMono), m_AssemblyTypes(kMemMono), m_AssemblyImages(kMemMono)
{
    SetGlobalManagerByIndex(kGlobalManagerMonoManager, this);
}

MonoManager::~MonoManager() = default;

void MonoManager::ReleaseBeforeDestroy()
{
    SetLogStackTraceCallback(nullptr);
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMonoManagerTypeVersion);
    MonoScriptReferenceSet scripts;
    scripts.resize_initialized(m_Scripts.size());
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        scripts[i].m_InstanceID = m_Scripts[i];
    transfer.Transfer(scripts, "m_Scripts");
    if (WasFieldRead(transfer))
    {
        // A read (or a remap that writes back) may bring IDs in any order: keep the set sorted.
        m_Scripts.clear();
        for (const MonoScriptReference& script : scripts)
            AddScript(script.m_InstanceID);
    }
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(MonoManager)

void MonoManager::AddScript(int32_t instanceID)
{
    // The binary search works because m_Scripts stays sorted and without duplicates: an ID already
    // there is left alone, and a new one goes in before the first larger element. Adding 25 to 10,
    // 40 gives 10, 25, 40.
    auto position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (position != m_Scripts.end() && *position == instanceID)
        return;
    InsertArrayElementAt(m_Scripts, size_t(position - m_Scripts.begin()), instanceID);
}

void MonoManager::SetAssemblyNames(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types)
{
    m_AssemblyNames = names;
    m_AssemblyTypes = types;
}

int32_t MonoManager::GetAssemblyType(size_t index) const
{
    // Names and types are two separately stored lists, so a name may have no type; it then counts
    // as type 2.
    return index < m_AssemblyTypes.size() ? m_AssemblyTypes[index] : 2;
}

ScriptingImagePtr MonoManager::GetAssemblyImage(size_t index) const
{
    return index < m_AssemblyImages.size() ? m_AssemblyImages[index] : nullptr;
}

void MonoManager::GetLoadedUserAssemblyNames(dynamic_array<core::string>& names) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (GetAssemblyType(i) == kUserAssemblyType && GetAssemblyImage(i) != nullptr && !m_AssemblyNames[i].empty())
            names.push_back(m_AssemblyNames[i]);
}

void MonoManager::ApplyLoadedState(int32_t mode)
{
    (void)mode;
    // A process that reads a game without starting the managed runtime (a tool, a reader's test)
    // has no assemblies to load: the manager keeps its lists only.
    if (!IsManagedRuntimeInitialized())
        return;
    // The context carries the start time from the first half of the reload to the second. Between
    // the two, OnEngineAssembliesLoaded fills the table of core classes that
    // ReportMissingEngineCoreClasses then examines, so these calls cannot change places. A failed
    // first half has already cleared the images and tables and needs no clean-up here.
    AssemblyReloadContext context;
    if (BeginReloadAssembly(context) == kReloadEngineAssembliesFailed)
        return;
    OnEngineAssembliesLoaded();
    if (ReportMissingEngineCoreClasses())
    {
        // Nothing of the game runs on a table without them: the engine's images go as after a
        // failed load.
        ClearEngineImages();
        ClearScriptingClassMaps();
        ClearCommonScriptingClasses();
        return;
    }
    RebuildScriptingClassMaps();
    const AssemblyMask mask = GetAvailableAssemblyMask();
    // A game assembly that fails to load does not stop the start: its error is logged and its slot
    // stays null, so the result is not used.
    EndReloadAssembly(context, mask);
}

int MonoManager::BeginReloadAssembly(AssemblyReloadContext& context)
{
    PrintConsole("Begin MonoManager ReloadAssembly\n");
    // Asynchronous loads finish first, since the steps below release script instances and images
    // that a load still in progress could be using.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Taken after the wait, so the duration printed by EndReloadAssembly leaves out the time spent
    // waiting.
    context.startTimeSeconds = ReadWallClockSeconds();
    // Load failures are logged under this manager's instance ID, which lets a new reload remove
    // the messages of the previous one.
    RemoveLogEntriesWithIdentifier(uint32_t(GetInstanceID()));
    if (!m_AssemblyImages.empty())
        ReportLogEntry("Reload Assembly may not be called multiple times in the player", 0, "", 1142, 1);

    // IDs rather than pointers are collected, and each is resolved only when its turn comes, so a
    // behaviour that no longer resolves is passed over. Without a registered release function this
    // loop releases nothing.
    CollectInstanceIDsOfType(&GetScriptComponentTypeRecord(), context.instanceIDs);
    for (int32_t instanceID : context.instanceIDs)
    {
        Object* behaviour = ResolveInstanceID(instanceID);
        if (behaviour != nullptr && s_ReleaseScriptInstance != nullptr)
            s_ReleaseScriptInstance(*behaviour);
    }
    // Other engine objects can hold a managed wrapper too. Those with a live target are detached
    // here, before the images that define the wrapper classes are forgotten.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Object::GetClassTypeRecord(), objects);
    for (Object* object : objects)
        if (GetScriptingGCHandleRecordTarget(object->GetManagedWrapperHandle()) != nullptr)
            object->SetManagedWrapper(nullptr);

    for (size_t i = kFirstGameAssemblyIndex; i < m_AssemblyImages.size(); ++i)
        ForgetImage(m_AssemblyImages[i]);
    ClearEngineImages();
    ClearCommonScriptingClasses();
    ClearBuiltinTypeTransferTables();

    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    {
        ManagedThreadStateScope managedState;
        api.mono_security_set_core_clr_platform_callback(&IsPlatformAssemblyForRuntime);
        api.mono_security_set_mode(0);
        api.mono_verifier_set_mode(0);
        api.mono_quelt_socket_security_enabled_set(0);
    }

    // The mask has one bit more than there are engine assemblies. That last bit stays clear, which
    // makes LoadAssemblies empty the slot after them. Slots beyond the mask are not visited at
    // all, so the game's assemblies wait for the second pass.
    AssemblyMask engineMask(kEngineAssemblyCount + 1);
    for (size_t i = 0; i < kEngineAssemblyCount; ++i)
        engineMask.Set(i);
    const bool failed = LoadAssemblies(engineMask);
    {
        ManagedThreadStateScope managedState;
        api.mono_gc_collect(api.mono_gc_max_generation());
    }
    if (failed)
    {
        ClearEngineImages();
        ClearScriptingClassMaps();
        ClearCommonScriptingClasses();
        return kReloadEngineAssembliesFailed;
    }
    return kReloadContinue;
}

bool MonoManager::ReportMissingEngineCoreClasses()
{
    static constexpr std::pair<int, const char*> kEssential[] = {{kCoreRowObject, "QueltEngine.Object"},
        {kCoreRowComponent, "QueltEngine.Component"}, {kCoreRowMonoBehaviour, "QueltEngine.MonoBehaviour"},
        {kCoreRowScriptableObject, "QueltEngine.ScriptableObject"}};
    // A game that lists no core module (it has no scripts) has none of these classes either.
    bool coreModuleLoaded = false;
    for (size_t i = 0; i < kEngineAssemblyCount && i < m_AssemblyNames.size(); ++i)
        coreModuleLoaded |= m_AssemblyNames[i] == kCoreModuleAssemblyName && GetAssemblyImage(i) != nullptr;
    if (!coreModuleLoaded)
        return false;
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    core::string missing;
    for (const auto& [row, name] : kEssential)
    {
        if (table.Class(row) != nullptr)
            continue;
        if (!missing.empty())
            missing += ", ";
        missing += name;
    }
    if (missing.empty())
        return false;
    m_LacksEngineCoreClasses = true;
    PrintConsole("The engine's core assembly lacks %s\n", missing.c_str());
    return true;
}

void MonoManager::ClearEngineImages()
{
    // The slots become null but keep their place. LoadAssemblies passes over an engine slot that
    // still holds an image, so without this step the next load would keep the old one.
    for (size_t i = 0; i <= kUnusedAssemblyIndex && i < m_AssemblyImages.size(); ++i)
        ForgetImage(m_AssemblyImages[i]);
}

// Returns true when at least one assembly failed, and goes on with the others after a failure. An
// empty name list or a mask without bits is no failure and leaves the images as they are. Only
// slots below both the name count and the mask's bit count are visited.
bool MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    if (m_AssemblyNames.empty() || !mask.Any())
        return false;
    bool failed = false;
    bool engineAssemblyLoaded = false;
    for (size_t i = 0; i < m_AssemblyNames.size() && i < mask.GetBitCount(); ++i)
    {
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize_initialized(i + 1, nullptr);
        if (!mask.Test(i))
        {
            // A clear bit does more than skip the load: it empties the slot, so a caller that
            // wants to keep an image has to set its bit.
            m_AssemblyImages[i] = nullptr;
            continue;
        }
        if (i <= kUnusedAssemblyIndex)
        {
            // The second pass sets the engine bits again. Images loaded by the first pass are kept
            // here and not loaded twice.
            if (m_AssemblyImages[i] != nullptr)
                continue;
            engineAssemblyLoaded = true;
        }
        const core::string path = ManagedPath(m_AssemblyNames[i]);
        // Engine assemblies other than the one in slot 0 are optional: a missing file leaves a
        // null slot without an error. For slot 0 the load is tried anyway, so its absence is
        // reported as a failure.
        if (i >= 1 && i < kEngineAssemblyCount && !IsFileCreated(path))
            continue;
        m_AssemblyImages[i] = nullptr;
        if (ScriptingAssemblyPtr assembly = LoadAssemblyFile(path.c_str()))
        {
            ManagedThreadStateScope managedState;
            m_AssemblyImages[i] = GetManagedRuntimeApi().mono_assembly_get_image(assembly);
            // Lookups by assembly file name (the class tables, calls by class name) find it too.
            RegisterManagedAssemblyImage(m_AssemblyNames[i].c_str(), m_AssemblyImages[i]);
        }
        if (m_AssemblyImages[i] == nullptr)
        {
            const core::string message = "Loading script assembly \"" + path + "\" failed!";
            ReportLogEntry(message.c_str(), 0, "Runtime/Mono/MonoManager", 941, 0x44, 0, uint32_t(GetInstanceID()));
            failed = true;
        }
    }
    if (engineAssemblyLoaded)
    {
        ManagedMethodCall call;
        call.InitForClassMethod(kEngineAssemblyName, "QueltEngine", "ClassLibraryInitializer", "Init");
        if (call.GetMethod() != nullptr)
        {
            ScriptingObjectPtr exception = nullptr;
            call.Invoke(&exception);
        }
    }
    return failed;
}

AssemblyMask MonoManager::GetAvailableAssemblyMask() const
{
    // Engine bits are set without looking at the disk, because a clear bit would make
    // LoadAssemblies drop images already loaded. A game assembly gets its bit only when its file
    // exists, so a listed file that is absent gives an empty slot and no error. Indices between
    // the two ranges stay clear.
    AssemblyMask mask(m_AssemblyNames.size());
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (i < kEngineAssemblyCount)
            mask.Set(i);
        else if (i >= kFirstGameAssemblyIndex)
            mask.Set(i, IsFileCreated(ManagedPath(m_AssemblyNames[i])));
    }
    return mask;
}

ScriptingAssemblyPtr MonoManager::LoadAssemblyFile(const char* path)
{
    // A relative path names a file below the file system's current folder (the data folder), not
    // below wherever the process happened to start.
    const core::string absolute = PathToAbsolutePath(core::string(path));
    core::string contents(kMemTempAlloc);
    if (!ReadStringFromFile(contents, absolute))
        return nullptr;
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    ManagedThreadStateScope managedState;
    int status = 0;
    // The third argument makes the runtime copy the bytes, so contents can be freed when the
    // method returns while the image lives on. The absolute path serves as the image's name.
    MonoImage* image = api.mono_image_open_from_data_with_name(contents.data(), uint32_t(contents.size()), 1, &status, 0,
        absolute.c_str());
    if (status != 0 || image == nullptr)
    {
        PrintConsole("Failed loading assembly %s\n", path);
        return nullptr;
    }
    status = 0;
    MonoAssembly* assembly = api.mono_assembly_load_from_full(image, absolute.c_str(), &status, 0);
    if (assembly == nullptr || status != 0)
    {
        api.mono_image_close(image);
        PrintConsole("Failed loading assembly '%s'\n", path);
        return nullptr;
    }
    // Gives back the reference taken by opening the image; the loaded assembly holds one of its
    // own, so the image stays usable through it.
    api.mono_image_close(image);
    return assembly;
}

bool MonoManager::EndReloadAssembly(const AssemblyReloadContext& context, const AssemblyMask& mask)
{
    const bool failed = LoadAssemblies(mask);

    if (ScriptingMethodPtr initialize = GetCoreScriptingClasses().Method(kCoreRowInitializeSynchronizationContext))
    {
        ManagedMethodCall call;
        call.InitForMethod(initialize);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(&exception);
    }
    GetCallbackRegistry().assembliesLoaded.Invoke();

    dynamic_array<int32_t> scriptObjects(kMemTempAlloc);
    const TypeRecord* scriptTypes[] = {&GetScriptComponentTypeRecord(), MonoScript::GetClassTypeRecord(), nullptr};
    CollectInstanceIDsOfTypes(scriptObjects, scriptTypes);
    if (!scriptObjects.empty())
        ReportLogEntry("Instances of MonoBehaviour or MonoScript found during assembly reload.", 0, "", 1470, 1);

    GetCallbackRegistry().scriptReloadCompleted.Invoke();
    const double seconds = ReadWallClockSeconds() - context.startTimeSeconds;
    PrintConsole("- Completed reload, in %6.3f seconds\n", seconds);
    return failed;
}

void MonoManager::OnEngineAssembliesLoaded()
{
    // Comes first, because the method lookup further down reads the table that this call fills.
    FillCommonScriptingClasses();
    // The script-field tables name classes of the assemblies just loaded.
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
    if (ScriptingMethodPtr setProjectFolder = GetCoreScriptingClasses().Method(kCoreRowSetProjectFolder))
    {
        // The managed side receives the folder with a closing slash, so /data/game becomes
        // /data/game/. An empty folder is passed as it is, since a lone slash would name the root.
        core::string folder = GetCurrentDirectory();
        if (!folder.empty())
            folder += "/";
        ManagedMethodCall call;
        call.InitForMethod(setProjectFolder);
        call.AddString(folder.c_str());
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(&exception);
    }
}

ScriptingClassPtr MonoManager::FindScriptClass(const core::string& name, const core::string& nameSpace,
    const core::string& assemblyName) const
{
    if (!IsManagedRuntimeInitialized())
        return nullptr;
    ScriptingImagePtr image = nullptr;
    // Stays -1 unless the assembly is found in this manager's own list; the fallback at the end
    // needs to know whether it was slot 0.
    int64_t index = -1;
    if (assemblyName == "mscorlib.dll")
        image = GetCorlibImage();
    else
    {
        for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        {
            if (m_AssemblyNames[i] == assemblyName)
            {
                index = int64_t(i);
                break;
            }
        }
        if (index >= 0)
        {
            if (size_t(index) >= m_AssemblyImages.size() || m_AssemblyImages[size_t(index)] == nullptr)
                return nullptr;
            image = m_AssemblyImages[size_t(index)];
        }
        else
        {
            const size_t length = assemblyName.size();
            // The extension is cut off only when something stands before it. Game.dll gives Game
            // and is looked up as Game.dll again, while a plain Game is looked up as Game.dll
            // first and then as Game.
            const bool dllExtension = length > 4 && std::strcmp(assemblyName.c_str() + length - 4, ".dll") == 0;
            const core::string bareName = dllExtension ? core::string(assemblyName.c_str(), length - 4) : assemblyName;
            {
                ManagedThreadStateScope managedState;
                alignas(16) unsigned char parsedName[256] = {};
                if (!GetManagedRuntimeApi().mono_assembly_name_parse(bareName.c_str(),
                        reinterpret_cast<MonoAssemblyName*>(parsedName)))
                    return nullptr;
            }
            // The runtime's interface cannot fill a name record of the caller's, so an already
            // loaded assembly is found by the file name it was loaded under.
            image = FindManagedAssemblyImage((bareName + ".dll").c_str());
            if (image == nullptr)
                image = FindManagedAssemblyImage(assemblyName.c_str());
            if (image == nullptr)
                return nullptr;
        }
    }
    ScriptingClassPtr klass = GetScriptingClassFromName(image, nameSpace.c_str(), name.c_str());
    // A class missing from slot 0 may live in another engine assembly, so those are searched in
    // order and the first match wins. For any other assembly, mscorlib included, the first answer
    // stands, even when it is null.
    if (klass != nullptr || index != 0)
        return klass;
    for (size_t i = 1; i < kEngineAssemblyCount && i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == nullptr)
            continue;
        if (ScriptingClassPtr found = GetScriptingClassFromName(m_AssemblyImages[i], nameSpace.c_str(), name.c_str()))
            return found;
    }
    return nullptr;
}

void MonoManager::SetAssemblyImage(size_t index, ScriptingImagePtr image)
{
    // Engine slots cannot be replaced through this call, which returns without effect for them. An
    // index beyond the array grows it, with null in the slots between.
    if (index < kFirstGameAssemblyIndex)
        return;
    if (m_AssemblyImages.size() < index + 1)
        m_AssemblyImages.resize_initialized(index + 1, nullptr);
    m_AssemblyImages[index] = image;
}

uint32_t MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    // An empty slot holds null as well, so a null image is excluded explicitly; otherwise it would
    // match the first empty slot instead of giving kNoAssemblyIndex.
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image && image != nullptr)
            return uint32_t(i);
    return kNoAssemblyIndex;
}

core::string MonoManager::PostprocessManagedStackTrace(const char* stackTrace)
{
    // The method is static and can be called before the manager exists or the core classes are
    // filled, so both are checked before the table is read. Without the managed method the answer
    // is an empty string.
    ScriptingMethodPtr postprocess = GetMonoManager() != nullptr && HasCoreScriptingClasses()
        ? GetCoreScriptingClasses().Method(kCoreRowPostprocessStacktrace)
        : nullptr;
    if (postprocess == nullptr)
        return core::string();
    ManagedMethodCall call;
    call.InitForMethod(postprocess);
    call.AddString(stackTrace);
    call.AddInt(1);
    call.SetLogExceptions(false);
    ScriptingObjectPtr exception = nullptr;
    return call.InvokeToEngineString(&exception);
}

size_t MonoManager::FindScriptCacheSlot(uintptr_t key) const
{
    // Gives the first entry whose key is not below the one asked for. That may be the end of the
    // array or an entry with another key, so callers compare the key before using it. With keys 16
    // and 48, asking for 32 gives 1 and asking for 64 gives 2.
    return size_t(std::lower_bound(m_ScriptCaches.begin(), m_ScriptCaches.end(), key,
                      [](const ScriptCacheEntry& entry, uintptr_t value) { return entry.key < value; })
        - m_ScriptCaches.begin());
}

MonoScriptCache* MonoManager::FindScriptCache(uintptr_t key) const
{
    const size_t slot = FindScriptCacheSlot(key);
    return slot < m_ScriptCaches.size() && m_ScriptCaches[slot].key == key ? m_ScriptCaches[slot].cache : nullptr;
}

void MonoManager::RegisterScriptCache(MonoScriptCache* cache)
{
    const size_t slot = FindScriptCacheSlot(cache->mapKey);
    if (slot < m_ScriptCaches.size() && m_ScriptCaches[slot].key == cache->mapKey)
    {
        // The first cache registered for a key stays: a later one is not stored, and only an entry
        // with a null cache is filled in.
        if (m_ScriptCaches[slot].cache == nullptr)
            m_ScriptCaches[slot].cache = cache;
        return;
    }
    InsertArrayElementAt(m_ScriptCaches, slot, ScriptCacheEntry{cache->mapKey, cache});
}

void MonoManager::ReleaseScriptCacheIfUnused(uintptr_t key)
{
    const size_t slot = FindScriptCacheSlot(key);
    if (slot >= m_ScriptCaches.size() || m_ScriptCaches[slot].key != key)
        return;
    MonoScriptCache* cache = m_ScriptCaches[slot].cache;
    // A count of 2 or more means that the cache has a user besides this map, so it stays
    // registered.
    if (cache == nullptr || cache->GetRefCount() >= 2)
        return;
    // The entry goes before the reference is released, so the map does not keep a pointer to a
    // cache that may be gone.
    EraseArrayElement(m_ScriptCaches, slot);
    ReleaseMonoScriptCache(cache);
}

void MonoManager::CollectScriptCaches(dynamic_array<MonoScriptCache*>& caches) const
{
    caches.reserve(caches.size() + m_ScriptCaches.size());
    for (const ScriptCacheEntry& entry : m_ScriptCaches)
        if (entry.cache != nullptr)
            caches.push_back(entry.cache);
}

MonoManager* GetMonoManager()
{
    return static_cast<MonoManager*>(GetGlobalManagerByIndex(kGlobalManagerMonoManager));
}

void SetScriptInstanceReleaseFunction(void (*release)(Object& behaviour))
{
    // One function is held at a time and the latest call replaces it; null turns off the release
    // step of BeginReloadAssembly.
    s_ReleaseScriptInstance = release;
}
