#pragma once
// The node of the scene. A GameObject owns an ordered list of components, a name, a layer, a tag
// and its own active flag; everything a scene does is done by its components. The GameObject
// keeps them together, tells them when it becomes active or inactive, delivers messages to them
// and combines their message interests. Parent and children belong to its Transform (always the
// first component), which the GameObject finds by class.
//
// Active in the hierarchy means: the own flag is set, the object is not persistent (it no longer
// belongs to a file) and every ancestor is active too. The answer is cached and refreshed lazily;
// a GameObject active in the hierarchy sits in one of the two active lists
// (ActiveGameObjectLists.h). Activation runs as one transaction: the walk visits the subtree
// children first, tells deactivated components at once and queues the newly active ones, which
// the queue then tells in class order (ApplyLoadedStateQueue.h).
//
// Main thread only; nothing is locked. The only re-entry guard is the activation walk's.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Objects/BaseLevels/EditorExtension.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/ComponentPair.h"

class Component;
class ApplyLoadedStateQueue;
class SceneRecord;
class MessageHandlerTable;
class Transform;
struct ComponentAddEntry;
struct MessageData;
struct ScriptingClass;
struct MessageDescriptor;

class GameObject : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)

public:
    /// m_ActivationState bits.
    static constexpr uint32_t kWalkingTowardsActive = 1;
    static constexpr uint32_t kActivatingComponents = 2;
    static constexpr uint32_t kWalkingTowardsInactive = 4;
    static constexpr uint32_t kDeactivatingComponents = 8;
    /// Any of these: an activation change is running.
    static constexpr uint32_t kActivationRunningMask = 0xF;
    /// Set by SetBeingDestroyed and never cleared.
    static constexpr uint32_t kBeingDestroyed = 16;
    /// m_ActiveCache before the state has been computed.
    static constexpr uint8_t kActiveCacheUnknown = 255;
    /// m_CullSceneMask after construction and Reset: bit 63 alone.
    static constexpr uint64_t kDefaultCullSceneMask = 0x8000000000000000ull;
    /// The highest layer number.
    static constexpr uint32_t kMaxLayer = 31;

    /// Empty, inactive, unlinked, cache unknown; the component array uses `label`.
    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the name and the component array; the components are not touched.
    ~GameObject() override;

    /// Mode 3 forgets the cached state first; then the supported messages are recomputed and the
    /// active-list membership refreshed. Components are not touched.
    void ApplyLoadedState(int32_t mode) override;
    /// Layer 0, tag 0, the default cull-scene mask; nothing else.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    /// Assigns the name under the GameObject's memory label.
    void SetName(const char* name) override;
    /// The 7 hide-flag bits of the GameObject, then of every component in list order.
    void SetHideFlags(uint32_t flags) override;

    // The component list.

    int32_t GetComponentCount() const { return int32_t(m_Component.size()); }
    /// The component of pair `index`; no range check (callers stay below the count).
    Component& GetComponentAtIndex(int32_t index) const { return *m_Component[size_t(index)].component; }
    /// The component of pair `index`, possibly null.
    Component* GetComponentPtrAtIndex(int32_t index) const { return m_Component[size_t(index)].component; }
    /// The runtime type index of pair `index`.
    RuntimeTypeIndex GetComponentTypeIndexAtIndex(int32_t index) const { return m_Component[size_t(index)].typeIndex; }
    /// The first index whose pair refers to `component`; -1 when none.
    int32_t GetComponentIndex(const Component* component) const;
    /// The pairs, for searches by class.
    const dynamic_array<ComponentPair>& GetComponentPairs() const { return m_Component; }
    /// The first component whose class is exactly `type` (no derived classes), or null.
    Component* FindComponentOfExactType(const TypeRecord& type) const;
    /// The Transform (or a class derived from it), or null.
    Transform* GetTransform() const;

    /// The last step of every insertion: owner, hide flags, supported messages, then
    /// ApplyLoadedState with 8 when active in the hierarchy, else 0.
    void AttachComponent(Component& component);
    /// Appends a pair for the component and attaches it.
    void AppendComponent(Component& component);
    /// Appends a pair and sets only the component's owner: for GameObjects the engine builds for
    /// itself and never activates.
    void AppendComponentWithoutAttach(Component& component);
    /// Puts the component at index 0 (the Transform always stands first) and attaches it.
    void InsertComponentFirst(Component& component);
    /// Removes pair `index`, clears its owner, sends "OnDidRemoveComponent" to the remaining
    /// components and recomputes the supported messages. The caller destroys the component.
    void RemoveComponentAtIndex(int32_t index);
    /// Puts `newTransform` (of the Transform family) in the place of the Transform at pair 0: its
    /// parent, children, hierarchy slot and pose; attaches it and destroys the old Transform.
    void ReplaceTransformComponent(Transform& newTransform);
    /// Clears the Transform's link to the first renderer: for every change of the list other than
    /// an append, which cannot put a renderer before the linked one.
    void ForgetFirstRendererLink();

    // Activity.

    /// "activeSelf".
    bool IsSelfActive() const { return m_IsActive; }
    /// The cached state, computed when unknown.
    bool IsActiveInHierarchy() const;
    /// Walks up through the Transforms by the own flags alone; ignores the cache and the
    /// persistent bit and changes nothing.
    bool IsActiveInHierarchyUncached() const;
    /// The own flag; runs the activation transaction (mode 0) when the state may change. True is
    /// refused with an error while the GameObject is being destroyed.
    void SetActive(bool value);
    /// SetActive(true), for the creation code.
    void Activate() { SetActive(true); }
    /// The false branch of SetActive with the components' deactivation mode (2: destruction).
    void Deactivate(int32_t deactivationMode);
    /// Writes the own flag of the whole subtree, deepest first, then runs one transaction here.
    void SetActiveRecursively(bool value);
    /// The own flag of every GameObject below this one, deepest first, then of this one.
    void SetActiveFlagRecursively(bool value);
    /// After a change of parent: runs the transaction when the state was ever computed.
    void UpdateActivationIfKnown();
    /// The activation walk over this GameObject's subtree, children first; newly active
    /// components go into `queue`, deactivated ones are told at once. Refused with an error while
    /// a walk runs on this GameObject.
    void ApplyActivationRecursively(int32_t deactivationMode, ApplyLoadedStateQueue& queue);
    /// The transaction: the walk, then ApplyLoadedState(8) on the queued components that still
    /// exist, in the queue's bucket order.
    void UpdateActivation(int32_t deactivationMode);
    /// Marks destruction for good and tells every component (OnGameObjectDestroying).
    void SetBeingDestroyed();
    bool IsBeingDestroyed() const { return (m_ActivationState & kBeingDestroyed) != 0; }
    uint32_t GetActivationState() const { return m_ActivationState; }
    /// The cached state: 0, 1 or kActiveCacheUnknown.
    uint8_t GetActiveCache() const { return m_ActiveCache; }
    /// The node in the active lists.
    const GameObjectListNode& GetActiveListNode() const { return m_ActiveListNode; }

    // Properties.

    uint32_t GetLayer() const { return m_Layer; }
    /// Refuses a layer above 31 with an error; otherwise stores it and sends "OnLayersChanged"
    /// (also when it did not change).
    void SetLayer(uint32_t layer);
    uint32_t GetTag() const { return m_Tag; }
    /// Stores the tag, moves the GameObject to the matching active list (when active) and sends
    /// "OnLayersChanged".
    void SetTag(uint32_t tag);
    uint64_t GetCullSceneMask() const { return m_CullSceneMask; }
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    /// For cloning: layer, tag, own flag and name; the clone's cache becomes unknown.
    void CopyStateTo(GameObject& clone) const;
    /// The handle of the scene that holds the GameObject's root; -1 when it is in none (or no
    /// handle hook is installed). The GameObject must have a Transform.
    int64_t GetSceneHandle() const;
    /// The static flag is not kept: always false, and setting it changes nothing.
    bool GetIsStatic() const { return false; }
    bool GetIsStaticBatchable() const { return false; }
    void SetIsStatic(bool value) { (void)value; }

    // Messages.

    /// Calls the handler of every component whose class answers the message, in list order (the
    /// count is re-read after every call).
    void SendMessageToComponents(const MessageDescriptor& message, MessageData& data);
    /// The same through `table`.
    void SendMessageToComponents(const MessageDescriptor& message, MessageData& data, const MessageHandlerTable& table);
    /// True when some component answers the message.
    bool HandlesMessage(const MessageDescriptor& message) const;
    /// Recomputes the supported-message mask and, on change, tells every component.
    void UpdateSupportedMessages();

    // Serialization and repair.

    /// The version of the stored form. Version 4 and older keep the component list as "pair"
    /// entries; version 3 and older store no meaningful active flag for persistent GameObjects.
    static constexpr int32_t kStoredVersion = 5;
    /// "m_Component" (vector of "ComponentPair", meta flags 0x41), "m_Layer", "m_Name", "m_Tag",
    /// "m_IsActive". Object copies (kTransferObjectCopy) leave the component list alone; a read
    /// reference that does not resolve to a component reads as null.
    void TransferBinaryWrite(BinaryStreamWriteTransfer& transfer) override;
    void TransferBinaryRead(BinaryStreamReadTransfer& transfer) override;
    void TransferReferenceRemap(PPtrRemapTransfer& transfer) override;
    void TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer) override;
    void TransferTypeCheckedRead(TypeCheckedReadTransfer& transfer) override;
    /// The field list, for every transfer kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    /// After loading: duplicate and unloadable entries leave the list, the pair indices are
    /// refreshed, an orphaned component is taken back and one owned elsewhere is dropped, and a
    /// single Transform is kept at index 0. Every finding is reported as an error; nothing fails.
    void CheckConsistency() override;
    /// Keeps one Transform at index 0, merging any others into it (MergeTransformInto) and adding
    /// one when there is none. True when exactly one was present; a persistent GameObject with
    /// several answers false at the second and is left as it was.
    bool EnsureSingleTransform();

    // Component rules.

    /// Whether a component of `type` may join: false for null, false when a component of `type`
    /// (or derived) is there and `type` may not appear twice, else true exactly when no present
    /// component conflicts with `type` (only the conflict list of `type` is consulted).
    bool CanAddComponent(const TypeRecord* type) const;

    // Adding components. Every refusal writes its reason into `error` when one is given (nothing
    // is logged here) and answers null or false.

    /// The general entry: checks the rules for `type` (MonoBehaviour with `scriptClass` for a
    /// script component), plans the missing required components, creates them first and then the
    /// component asked for, which it answers. When a creation fails the components this call made
    /// are destroyed again and null is answered.
    Component* AddComponentInternal(const TypeRecord* type, ScriptingClass* scriptClass, core::string* error);
    /// Adds a native class found by its name (a leading "QueltEngine." dropped; case-sensitive),
    /// else a script whose full class name is `name`.
    Component* AddComponentByName(const char* name, core::string* error);
    /// The check phase, recursive: changes nothing on the GameObject; appends `type` to `pending`
    /// once its own checks pass, and every component to create to `creation`, requirements first.
    bool CheckCanAddComponent(const TypeRecord& type, ScriptingClass* scriptClass,
        dynamic_array<ComponentAddEntry>& creation, dynamic_array<ComponentAddEntry>& pending, core::string* error);
    /// Creates one component of `type` (with its script for a script component), attaches it,
    /// sends "OnDidAddComponent" and applies state with mode 4; no rule is checked.
    Component* CreateAndAttachComponent(const TypeRecord* type, ScriptingClass* scriptClass, Object* script,
        core::string* error);
    /// Creates a component of `type`, appends it and applies state with mode 4, with no rule checked
    /// and no "OnDidAddComponent": for the consistency repair.
    Component* AddComponentUnchecked(const TypeRecord* type);
    /// Whether the script class may join: fails when an ancestor of it (or itself) forbids a second
    /// inclusion and a script component of that class (or derived) is already there; then
    /// `forbidding` receives the forbidding class and `present` the component found.
    bool CheckScriptDisallowsMultiple(ScriptingClass* scriptClass, ScriptingClass** forbidding = nullptr,
        Component** present = nullptr) const;
    /// The script class's own requirements: each one not met by a pending entry or a present
    /// component is checked and planned like a native requirement.
    bool CheckScriptRequiredComponents(ScriptingClass* scriptClass, dynamic_array<ComponentAddEntry>& creation,
        dynamic_array<ComponentAddEntry>& pending, core::string* error);

    // Creation and component search.
    // (The name lists are std::initializer_list, which the dynamic array's <utility> brings in.)

    /// Adds the components named, in order, through AddComponentByName; a null name ends the list
    /// (so a list starting with null adds nothing). Each failure is logged as an error with no
    /// context object, and the next name is tried; one error text serves the whole list.
    void AddComponentsByNames(std::initializer_list<const char*> names);
    /// When `includeInactive` or active in the hierarchy: appends the components whose class is
    /// `type` or derives from it, in list order; then the same for each child's GameObject, in
    /// child order, each deciding by its own state. Depth-first pre-order.
    void GetComponentsOfType(bool includeInactive, const TypeRecord& type, dynamic_array<Component*>& components) const;
    /// The same walk without any active test.
    void CollectComponentsOfType(const TypeRecord& type, dynamic_array<Component*>& components) const;
    /// How many pairs hold a class that is `type` or derives from it (by the pairs' type indices).
    int32_t CountComponentsOfType(const TypeRecord& type) const;
    /// FindComponentOfType, except for the script component class: the first script component
    /// whose managed wrapper exists and is of the script's class or derived; none without a script
    /// or without a managed class of the script.
    Component* FindComponentOrScript(const TypeRecord& type, const Object* script) const;

private:
    bool ComputeActiveInHierarchy() const;
    /// Unlinks the node and, when active in the hierarchy, appends it to the list of its tag.
    void RefreshActiveListMembership();
    /// Makes room for one more pair (capacity doubles), copying storage the array does not own.
    void GrowComponentsByOne();
    void SendLayersChanged();

    dynamic_array<ComponentPair> m_Component;
    uint64_t m_CullSceneMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveCache;
    uint32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    GameObjectListNode m_ActiveListNode;
};

/// A scene's 64-bit handle; installed by the scene manager, which owns the scenes.
using SceneHandleHook = int64_t (*)(const SceneRecord& scene);
void SetSceneHandleHook(SceneHandleHook hook);

/// The first component, in list order, whose class is `type` or derives from it; null when none.
Component* FindComponentOfType(const GameObject& gameObject, const TypeRecord& type);

// Adding components: free functions.

/// A concrete `required` passes; an abstract one fails with a message that names its concrete
/// descendants ("'A' or 'B'") and the GameObject.
bool CheckRequiredComponentNotAbstract(const GameObject& gameObject, const TypeRecord& required, core::string* error);
/// Whether the script (a MonoScript, or null) names a usable script class, by its script cache's
/// status; the refusal names the script.
bool CheckScriptCanBeAdded(const Object* script, core::string* error);
/// Gives the script component its script (by `script` when there is one, else by `scriptClass`);
/// answers whether the behaviour still exists afterwards (setting a script may run script code).
bool SetBehaviourScriptAndCheckAlive(Component& behaviour, ScriptingClass* scriptClass, Object* script);

// Creation, search, messages and text: free functions.

struct MonoString;
using ScriptingStringPtr = MonoString*;

/// A new registered GameObject: reset, named, loaded state applied (mode 4) and active, then the
/// named components added in order (AddComponentsByNames). Never fails as a whole.
GameObject& CreateGameObject(const char* name, std::initializer_list<const char*> componentNames = {});
/// The same with the hide flags set right after the instance ID is assigned; activated only when
/// `activate`; the components are added after the activation step either way.
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
    std::initializer_list<const char*> componentNames = {});
/// Reset, PostReset, then ApplyLoadedState(0): for code that constructs objects itself.
void ResetAndApplyObject(Object& object);

/// FindComponentOfType on the GameObject, then on each ancestor's GameObject, nearest first; none
/// for a GameObject without Transform.
Component* FindComponentInParents(const GameObject& gameObject, const TypeRecord& type);
/// A component's GameObject's Transform, a GameObject's Transform; null for anything else.
Transform* GetTransformOfObject(const Object* object);
/// Appends the active tagged GameObjects (the tagged active list, from its head) with the tag, in
/// list order, at most `limit` of them. Untagged (0) GameObjects are never found.
void CollectGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& matches, size_t limit = SIZE_MAX);
/// The first GameObject CollectGameObjectsWithTag finds; null when none.
GameObject* FindGameObjectWithTag(uint32_t tag);
/// The first enabled camera of the active GameObjects tagged "MainCamera" (5), in list order.
Component* GetMainCamera();
/// Sends the message to every GameObject that still exists and is active in the hierarchy when
/// its turn comes, in the instance-ID map's order of a snapshot taken first.
void SendMessageToAllGameObjects(const MessageDescriptor& message, MessageData& data);

/// A script's tag name as a tag number; raises a managed argument exception for a null or empty
/// name and the engine's own exception for an unknown one (answering -1 when no runtime raises).
int32_t TagStringToIndexOrThrow(ScriptingStringPtr name);
/// The same checks, each failure logged as an error with the object's instance ID as context (0
/// without an object); -1 on failure.
int32_t TagStringToIndexOrLog(ScriptingStringPtr name, const Object* context);
