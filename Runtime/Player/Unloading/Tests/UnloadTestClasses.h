#pragma once
// Test classes for the unloading tests: an asset and a component that refer to other objects
// through a stored list of references (so the common scan follows them), a script component (the
// catalogue's `MonoBehaviour`, which the scripting layer has not built yet) with a script
// reference and references of its own, and the catalogue's asset-bundle class.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

/// An asset: "m_Name", then "m_References" ("vector" of "PPtr<Object>").
class UnloadTestAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(UnloadTestAsset, NamedObject)
public:
    UnloadTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Appends a reference to the ID.
    void Refer(int32_t instanceID);

    dynamic_array<ObjectReference> m_References{kMemDynamicArray};
};

/// A component with the same reference list after the component's own fields.
class UnloadTestComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(UnloadTestComponent, Component)
public:
    UnloadTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    QUELT_DECLARE_OBJECT_TRANSFERS

    void Refer(int32_t instanceID);

    dynamic_array<ObjectReference> m_References{kMemDynamicArray};
};

/// Exactly the catalogue's script component class (114): "m_Script", which the tests' script
/// services answer, then a reference list.
class UnloadTestBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(UnloadTestBehaviour, Behaviour)
public:
    UnloadTestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    QUELT_DECLARE_OBJECT_TRANSFERS
    void AddToManager() override {}
    void RemoveFromManager() override {}

    void Refer(int32_t instanceID);

    ObjectReference m_Script;
    dynamic_array<ObjectReference> m_References{kMemDynamicArray};
};

/// Exactly the catalogue's asset-bundle class (142).
class UnloadTestAssetBundle : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(UnloadTestAssetBundle, NamedObject)
public:
    UnloadTestAssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// The persistent class IDs of the asset and the component, away from the catalogue's and other
/// test classes'.
constexpr int32_t kUnloadTestAssetClassID = 990981;
constexpr int32_t kUnloadTestComponentClassID = 990982;
