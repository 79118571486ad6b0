#pragma once
// The base of everything that lives on a GameObject. A component has no name of its own: its
// name is its GameObject's, so renaming any component renames the GameObject and every component
// on it. "m_GameObject" is written only by the GameObject (attaching, activation, removal) and by
// loading; it is null while the component belongs to no GameObject.
//
// After the Object operations a component appends, in this order, the interface the GameObject
// and the destroy code drive: the message-interest mask and its change notice, the notice that
// destruction begins, deactivation, and the enabled flag of classes that have one (Behaviour).
// Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/EditorExtension.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class GameObject;
struct MessageData;
struct MessageDescriptor;

class Component : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(Component, EditorExtension)

public:
    /// A bare component without GameObject.
    Component(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Component() override;

    /// Nothing at this level; component classes call it from their own overrides.
    void ApplyLoadedState(int32_t mode) override;
    /// The GameObject's name; without one the class name.
    const char* GetName() const override;
    /// Renames the GameObject; without one nothing happens.
    void SetName(const char* name) override;
    /// A component whose GameObject does not list it is appended to that list and attached, with
    /// the error "CheckConsistency: GameObject does not reference component %s. Fixing."; one
    /// without GameObject is left alone.
    void CheckConsistency() override;

    /// "m_GameObject" ("PPtr<GameObject>", meta flags 0x41), left out under kTransferObjectCopy; a
    /// reference that does not resolve to a GameObject reads as null.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // The component interface, appended after the Object operations in this order.

    /// The interest-tracked messages the component wants (bits by message index).
    virtual uint32_t GetMessageInterestMask() const { return 0; }
    /// The GameObject's supported-message mask changed.
    virtual void OnSupportedMessagesChanged(uint32_t mask) { (void)mask; }
    /// The component is about to be destroyed, alone or with its GameObject.
    virtual void OnGameObjectDestroying() {}
    /// The GameObject left the active hierarchy (0 ordinary, 1 this component destroyed while
    /// active, 2 the whole GameObject destroyed).
    virtual void Deactivate(int32_t deactivationMode) { (void)deactivationMode; }
    /// True for classes that carry an enabled flag.
    virtual bool HasEnabledFlag() const { return false; }
    virtual bool GetEnabled() const { return true; }
    /// Classes without an enabled flag refuse (RefuseSetEnabled).
    virtual void SetEnabled(bool value) { RefuseSetEnabled(value); }

    /// Warns "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled
    /// on this class." and changes nothing.
    void RefuseSetEnabled(bool value);

    /// Sends the message to every component of the GameObject that answers it, this one included;
    /// without a GameObject nothing happens.
    void SendMessage(const MessageDescriptor& message, MessageData& data);

    /// The owning GameObject, or null.
    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    /// The GameObject's instance ID, 0 without one (what the unused-asset sweep visits).
    int32_t GetGameObjectInstanceID() const;
    /// Sets the owner; only the GameObject and loading write it.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

private:
    GameObject* m_GameObject = nullptr;
};
