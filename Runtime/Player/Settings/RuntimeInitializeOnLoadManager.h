#pragma once
// The static script methods that run by themselves around the first scene: the "before" lists
// once the scene's objects are loaded but before their loaded state is applied, the "after" lists
// once the scene has finished loading. Of each moment the engine's own list runs first, then the
// project's. The lists are prepared with the build; the manager only holds them and, when their
// moment comes, finds each method through RuntimeInitializeScriptingServices and calls it.
//
// A global manager: class 300, GlobalManagerTable slot 18 (GetRuntimeInitializeOnLoadManager).
// Stored indices are checked before use: an entry whose method, class, assembly or namespace index
// lies outside its array is reported and skipped.
//
// Main thread only (scene activation and integration run there); no locks.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class ApplyLoadedStateQueue;

/// One class that owns at least one listed method.
struct RuntimeInitializeClassInfo
{
    RuntimeInitializeClassInfo() {}

    /// Index into the assembly names.
    int32_t m_AssemblyNameIndex = 0;
    /// Index into the namespace names.
    int32_t m_NamespaceIndex = 0;
    /// The class name without its namespace.
    core::string m_ClassName;
    /// Stored and written back; not read at run time.
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsQueltClass = false;

    static const char* GetTypeString() { return "ClassInfo"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// One listed method.
struct RuntimeInitializeMethodInfo
{
    RuntimeInitializeMethodInfo() {}

    /// Index into the class infos.
    int32_t m_ClassIndex = 0;
    /// A static method of that class.
    core::string m_MethodName;
    /// Stored and written back; not read at run time.
    int32_t m_OrderNumber = 0;

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Plain fields and an engine string: the manager's arrays may move them with byte copies.
template<>
struct IsByteRelocatable<RuntimeInitializeClassInfo> : std::true_type
{
};
template<>
struct IsByteRelocatable<RuntimeInitializeMethodInfo> : std::true_type
{
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)

public:
    using IndexList = dynamic_array<int32_t>;

    /// The stored type version.
    static constexpr int32_t kStoredVersion = 1;
    /// The load mode of the player's first scene: the only one that runs the methods.
    static constexpr int32_t kFirstSceneLoadMode = 2;
    /// ExecuteMethods' kind for the before-scene-load lists; any other runs the after lists.
    static constexpr int32_t kBeforeSceneLoad = 1;
    static constexpr int32_t kAfterSceneLoad = 0;

    /// Every array empty.
    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    /// "m_AssemblyNames", "m_NamespaceNames", "m_ClassInfos", "m_ClassMethodInfos", then the four
    /// execution-order lists.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Kind 1: the engine's and then the project's before-scene-load methods; any other kind the
    /// after-scene-load ones.
    void ExecuteMethods(int32_t kind);

    /// The scene-activation entry: runs the before-scene-load methods of slot 18's manager when
    /// `loadMode` is the first scene's; the scene and its objects are not used.
    static void RunBeforeSceneLoadMethods(int64_t sceneHandle, ApplyLoadedStateQueue& loadedObjects,
        int32_t loadMode);
    /// The class's initialisation: registers RunBeforeSceneLoadMethods for scene activation.
    static void RegisterSceneCallbacks();
    /// The class's clean-up: removes that entry again.
    static void UnregisterSceneCallbacks();

    /// The stored arrays, in their order (tests and tools fill them before writing).
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos;
    dynamic_array<RuntimeInitializeMethodInfo> m_ClassMethodInfos;
    IndexList m_BeforeQueltMethodExecutionOrders;
    IndexList m_AfterQueltMethodExecutionOrders;
    IndexList m_BeforeMethodExecutionOrders;
    IndexList m_AfterMethodExecutionOrders;

private:
    // Finds and calls, in order, the method of each listed index, walking a copy of the list.
    void InvokeMethods(const IndexList& indices) const;
    // Finds and calls one method; an index outside its array is reported and skipped.
    void InvokeMethod(int32_t methodIndex) const;
};

/// The RuntimeInitializeOnLoadManager of GlobalManagerTable slot 18, or null before the global
/// managers are loaded. Main thread.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
/// The same manager for reading. Main thread.
const RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerForReading();
