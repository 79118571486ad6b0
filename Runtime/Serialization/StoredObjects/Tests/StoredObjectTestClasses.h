#pragma once
// Test support for loading stored objects: an asset with a number and a reference to another
// object, which it resolves through the stored-object manager while it is read (as classes that
// keep object pointers do), and which counts what the loader calls on it; and a script behaviour
// that stands in for the catalogue's MonoBehaviour while a scope lives.
#include <cstdint>
#include <functional>

#include "Runtime/Objects/BaseLevels/EditorExtension.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Types/TypeRecord.h"

/// "m_Value" (int) and "m_Other" (a reference). Reading with the stored-object loading option
/// resolves the reference to an object at once, as a class holding object pointers does.
class LoadingTestAsset : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(LoadingTestAsset, EditorExtension)
public:
    LoadingTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    void ApplyLoadedState(int32_t mode) override;
    void ApplyLoadedStateThreaded() override { ++m_ThreadedCount; }
    void CheckConsistency() override { ++m_ConsistencyChecks; }
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t m_Value = 0;
    int32_t m_OtherID = 0;
    /// The object m_OtherID resolved to during the last loading read.
    Object* m_Other = nullptr;
    int32_t m_ReadCount = 0;
    int32_t m_ThreadedCount = 0;
    int32_t m_AppliedCount = 0;
    int32_t m_ConsistencyChecks = 0;
    int32_t m_LastAppliedMode = -1;
    /// Whether the object was in the instance-ID map when its ApplyLoadedState ran.
    bool m_RegisteredWhenApplied = false;

    /// Runs at the end of every reading transfer of any instance (main test thread sets it).
    static std::function<void(LoadingTestAsset&)> s_OnRead;
    /// Runs inside every ApplyLoadedState of any instance (main test thread sets it).
    static std::function<void(LoadingTestAsset&)> s_OnApply;
};

/// Persistent class ID of the test asset, far from the catalogue's and the other test classes'.
constexpr int32_t kLoadingTestAssetID = 990401;

/// A behaviour whose record is the catalogue's MonoBehaviour (class 114).
class LoadingTestBehaviour : public Behaviour
{
public:
    LoadingTestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override;
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

/// While it lives, creating the catalogue's MonoBehaviour makes a LoadingTestBehaviour. Main thread.
class ScriptBehaviourStandIn
{
public:
    ScriptBehaviourStandIn();
    ~ScriptBehaviourStandIn();
    ScriptBehaviourStandIn(const ScriptBehaviourStandIn&) = delete;
    ScriptBehaviourStandIn& operator=(const ScriptBehaviourStandIn&) = delete;

private:
    TypeRecord* m_Record;
    ObjectFactory m_Factory;
    int32_t m_Size;
};
