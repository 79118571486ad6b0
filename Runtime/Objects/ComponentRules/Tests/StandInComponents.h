#pragma once
// Test support: components that stand in for catalogue classes nothing builds yet (Rigidbody2D,
// HingeJoint2D, BoxCollider, MeshRenderer, AudioSource, MonoBehaviour, ...). A stand-in takes the
// class record it is made for, so the registry, the component list and every derivation test see
// an object of that class. A StandInComponentScope installs factories for chosen records while it
// lives, so that CreateObjectOfType and the add operations create such components; it puts the
// records' previous factories back when it ends.
//
//     StandInComponentScope standIns({"Rigidbody2D", "HingeJoint2D"});
//     Component* joint = gameObject->AddComponentInternal(FindTypeByName("HingeJoint2D"), nullptr, &error);
//
// Classes derived from Behaviour get a StandInBehaviour, every other class a StandInComponent.
// Both record Reset, PostReset, ApplyLoadedState, Deactivate and OnGameObjectDestroying into the
// journal of GameObjectTestSupport.h (what: "Reset", "PostReset", "ApplyLoadedState" with the mode,
// "Deactivate" with the mode, "OnGameObjectDestroying"); a behaviour also records "AddToManager" and
// "RemoveFromManager" (it joins no list). A scope registers every class first (as the test fixtures
// do), so it may be a fixture member. Main thread; one scope per record at a time.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Types/TypeRecord.h"

struct TypeRecord;

/// What a test may hook into a stand-in's calls; each runs after the call is recorded.
struct StandInHooks
{
    std::function<void(Component&, int32_t)> onApplyLoadedState;
    std::function<void(Component&, int32_t)> onDeactivate;
    std::function<void(Component&)> onReset;
};

/// The recording body shared by both kinds; Base is Component or Behaviour.
template <class Base>
class StandInOf : public Base
{
public:
    StandInOf(MemLabelIdentifier label, ObjectCreationMode mode, const TypeRecord& type);

    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    void Reset() override;
    void PostReset() override;
    void ApplyLoadedState(int32_t mode) override;
    void Deactivate(int32_t deactivationMode) override;
    void OnGameObjectDestroying() override;

    StandInHooks m_Hooks;

private:
    const TypeRecord* m_Type;
};
extern template class StandInOf<Component>;
extern template class StandInOf<Behaviour>;

/// A plain component of any catalogue class.
using StandInComponent = StandInOf<Component>;

/// A behaviour of any catalogue class derived from Behaviour; it joins no update list.
class StandInBehaviour : public StandInOf<Behaviour>
{
public:
    using StandInOf<Behaviour>::StandInOf;

    void AddToManager() override;
    void RemoveFromManager() override;
};

/// Makes a stand-in for `type` under the label, not registered (what an installed factory calls
/// before the registry gives it an ID).
Object* CreateStandInObject(const TypeRecord& type, MemLabelIdentifier label, ObjectCreationMode mode);
/// The hooks of a stand-in (either kind); null for any other object.
StandInHooks* GetStandInHooks(Object* object);

/// Installs factories for records while it lives and restores the previous ones afterwards.
class StandInComponentScope
{
public:
    StandInComponentScope() = default;
    /// Installs stand-ins for the catalogue classes of these names (each must exist).
    StandInComponentScope(std::initializer_list<const char*> classNames);
    ~StandInComponentScope();
    StandInComponentScope(const StandInComponentScope&) = delete;
    StandInComponentScope& operator=(const StandInComponentScope&) = delete;

    /// Creation of `type` now makes a stand-in (abstract classes included: the test asked for it).
    void Install(const TypeRecord& type);
    /// The same by class name; false (nothing installed) when no class has the name.
    bool Install(const char* className);
    /// Creation of `type` now fails (its factory answers null), even for a class the tree builds.
    void InstallFailing(const TypeRecord& type);
    /// Puts every record's previous factory and size back.
    void Restore();

private:
    struct Saved
    {
        TypeRecord* record;
        ObjectFactory factory;
        int32_t size;
    };
    void Save(TypeRecord& record);
    std::vector<Saved> m_Saved;
};
