#pragma once
// The global manager of the scripting runtime (class 116, GlobalManagerTable slot 5). Read from
// "globalgamemanagers", it knows the game's assemblies and script assets; applying its loaded
// state loads the engine's assemblies (indices 0 to 43) and then the game's (45 and up) from the
// data folder's "Managed" folder into the root domain, with the reload's console lines. It then
// answers which managed class lives in which assembly and keeps the map from class to shared
// script cache.
//
// Created once, on the main thread; every operation runs there, except the script-cache map,
// which the script cache operations reach under their own lock (MonoScriptCache.h).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

struct MonoScriptCache;

/// A bit set over assembly indices: bit i of word i / 32.
class AssemblyMask
{
public:
    explicit AssemblyMask(size_t bitCount = 0);
    size_t GetBitCount() const { return m_BitCount; }
    bool Test(size_t bit) const { return bit < m_BitCount && (m_Words[bit / 32] & (1u << (bit % 32))) != 0; }
    void Set(size_t bit, bool value = true);
    bool Any() const;

private:
    dynamic_array<uint32_t> m_Words;
    size_t m_BitCount;
};

/// What a reload keeps between its begin and its end.
struct AssemblyReloadContext
{
    AssemblyReloadContext();
    /// The script objects whose managed instances the reload released.
    dynamic_array<int32_t> instanceIDs;
    /// Wall clock at the reload's start, in seconds.
    double startTimeSeconds = 0;
};

class MonoManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(MonoManager, GlobalGameManager)

public:
    /// Indices 0 to 43 are the engine's (0 the engine assembly proper, 1 to 43 its modules,
    /// searched for classes of index 0), 44 is never loaded, 45 and up are the game's.
    static constexpr size_t kEngineAssemblyCount = 44;
    static constexpr size_t kUnusedAssemblyIndex = 44;
    static constexpr size_t kFirstGameAssemblyIndex = 45;
    /// BeginReloadAssembly's answers.
    static constexpr int kReloadContinue = 0;
    static constexpr int kReloadEngineAssembliesFailed = 2;
    /// GetAssemblyIndexFromImage's answer for an image that is no listed assembly's.
    static constexpr uint32_t kNoAssemblyIndex = 0xFFFFFFFFu;
    /// The m_AssemblyTypes kind of a user assembly the script API lists.
    static constexpr int32_t kUserAssemblyType = 1;

    /// Empty tables; enters itself into GlobalManagerTable slot 5.
    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    /// Removes the log's stack-trace callback, then empties the table slots holding this manager.
    void ReleaseBeforeDestroy() override;
    /// Loads the assemblies (the mode is ignored).
    void ApplyLoadedState(int32_t mode) override;
    /// "m_Scripts" (a set of "PPtr<MonoScript>"), "m_AssemblyNames" (strings), "m_AssemblyTypes"
    /// (ints); version 3.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Fills the common classes and tells the managed stack-trace utility the project folder.
    virtual void OnEngineAssembliesLoaded();
    /// True once a reload found the core module without the classes every script derives from
    /// (another valid assembly in its place): it said so and stopped before the game's assemblies.
    bool LacksEngineCoreClasses() const { return m_LacksEngineCoreClasses; }

    int BeginReloadAssembly(AssemblyReloadContext& context);
    /// True when some assembly failed to load.
    bool EndReloadAssembly(const AssemblyReloadContext& context, const AssemblyMask& mask);
    bool LoadAssemblies(const AssemblyMask& mask);
    /// Engine indices 0 to 43 and the game's assemblies whose file exists.
    AssemblyMask GetAvailableAssemblyMask() const;
    /// The assembly of the file (read whole into memory), or null with the console line saying so.
    static ScriptingAssemblyPtr LoadAssemblyFile(const char* path);

    /// The class by name, namespace and assembly file name ("mscorlib.dll" for the core
    /// library); null before the runtime runs or when missing.
    ScriptingClassPtr FindScriptClass(const core::string& name, const core::string& nameSpace, const core::string& assemblyName) const;
    uint32_t GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    /// The managed stack-trace utility's rewrite of a trace; empty without one.
    static core::string PostprocessManagedStackTrace(const char* stackTrace);

    // The game's assemblies.
    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types);
    /// The kind of an assembly index (2 past the stored kinds).
    int32_t GetAssemblyType(size_t index) const;
    ScriptingImagePtr GetAssemblyImage(size_t index) const;
    /// Enters an image the host loaded into the runtime itself under a game index (at least
    /// kFirstGameAssemblyIndex), so that its classes count as the game's.
    void SetAssemblyImage(size_t index, ScriptingImagePtr image);
    size_t GetAssemblyImageCount() const { return m_AssemblyImages.size(); }
    /// The file names of the loaded user assemblies (kind 1).
    void GetLoadedUserAssemblyNames(dynamic_array<core::string>& names) const;

    // The script assets ("m_Scripts"): instance IDs, ascending, without duplicates.
    const dynamic_array<int32_t>& GetScripts() const { return m_Scripts; }
    dynamic_array<int32_t>& GetScripts() { return m_Scripts; }
    /// Inserts the ID in order unless present.
    void AddScript(int32_t instanceID);

    // The map from the bitwise complement of a class to its shared script cache, in key order.
    // Under the script cache lock (MonoScriptCache.h).
    MonoScriptCache* FindScriptCache(uintptr_t key) const;
    /// Enters the cache under its key unless a non-null cache is already there.
    void RegisterScriptCache(MonoScriptCache* cache);
    /// When the cache under the key has fewer than 2 references (the map's alone), erases the
    /// entry and releases that reference.
    void ReleaseScriptCacheIfUnused(uintptr_t key);
    void CollectScriptCaches(dynamic_array<MonoScriptCache*>& caches) const;

private:
    struct ScriptCacheEntry
    {
        uintptr_t key;
        MonoScriptCache* cache;
    };
    size_t FindScriptCacheSlot(uintptr_t key) const;
    void ClearEngineImages();
    /// Says once which of the core classes the filled table lacks when the core module loaded;
    /// true when any is missing.
    bool ReportMissingEngineCoreClasses();

    dynamic_array<int32_t> m_Scripts;
    dynamic_array<ScriptCacheEntry> m_ScriptCaches;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
    bool m_LacksEngineCoreClasses = false;
};

/// GlobalManagerTable slot 5, or null.
MonoManager* GetMonoManager();
/// How a reload releases the managed instance of each script component (the component class
/// installs it; none: instances are only disconnected with every other wrapper). Main thread.
void SetScriptInstanceReleaseFunction(void (*release)(Object& behaviour));
