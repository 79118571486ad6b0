/*
 * Gives an engine behaviour its managed script object and carries engine events to that script's
 * methods. A script reference becomes a script cache (class, kind, method table) and a linked
 * managed instance: at once through SetScript, or, for an object read on the loading thread, in
 * ApplyLoadedState, which also fills in the script fields that Transfer kept as bytes.
 * AddToManager then links the behaviour into the lists its script has methods for and runs Awake
 * and OnEnable; RemoveFromManager takes it out again and runs OnDisable. A script call can destroy
 * the behaviour, so the managed instance or the instance ID is taken before the call and compared
 * afterwards.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Mono/ScriptSerialization/KeptScriptFields.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(MonoBehaviour, 114, &MonoBehaviour::InitializeClass, nullptr,
    &MonoBehaviour::CleanupClass)

namespace
{
// Lives from the class's initialisation to its clean-up; the animation module keeps a pointer.
MonoBehaviourEnabledBinding* s_EnabledBinding = nullptr;

// Names the type under which StoredReference stores the script reference; Transfer writes and
// reads m_Script through it.
struct BehaviourScriptReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<MonoScript>";
};
using BehaviourScriptReference = StoredReference<BehaviourScriptReferenceNames>;

// The Start step is due at once: a delay far in the past, so that any clock's pass runs it.
constexpr float kBehaviourStartCallDelay = -10.0f;
// Start is offered to the fixed-step, frame-update and start-of-frame passes alike, so it need not
// wait for one particular pass to come round.
constexpr uint32_t kBehaviourStartCallMode = kDelayedCallFixedStep | kDelayedCallFrameUpdate | kDelayedCallStartOfFrame;

bool IsUsableBehaviourScriptKind(int32_t kind)
{
    return IsValidScriptType(kind);
}

// Tells the kinds that don't belong on a GameObject. SetScript refuses them there, and they get
// Awake, OnEnable and OnDisable by paths of their own.
bool IsScriptAssetKind(int32_t kind)
{
    return kind == kScriptTypeScriptableObject || kind == kScriptTypeScriptableObjectDerived;
}

// A reload drops every behaviour's managed instance and script cache before the images go.
void ReleaseBehaviourInstanceForReload(Object& behaviour)
{
    // Installed by InitializeClass as the release function for reloads. It receives plain objects,
    // so the type is checked before the cast and others are left alone.
    if (behaviour.IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord()))
        static_cast<MonoBehaviour&>(behaviour).ReleaseManagedInstance();
}

// The script asset of a class a script object is made from; each refusal is logged.
MonoScript* FindMonoScriptForNewInstance(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ReportError("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = FindMonoScriptForClass(klass);
    if (script == nullptr)
        return nullptr;
    // The tests form one chain, so a refused class gives one message: abstract first, then a kind
    // that can't be used, then a script without a loaded class.
    const char* className = GetScriptingClassName(klass);
    const int32_t kind = script->GetScriptType();
    if (kind == kScriptTypeAbstract)
        ReportError(FormatString("Can not create instance of abstract class '%s'.", className).c_str());
    else if (!IsUsableBehaviourScriptKind(kind))
        ReportError(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
            className).c_str());
    else if (script->GetScriptingClass() == nullptr)
        ReportError(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
            className).c_str());
    else
        return script;
    return nullptr;
}

// 0 is the empty reference and is answered with null without a lookup.
MonoScript* ResolveBehaviourScript(int32_t instanceID)
{
    return instanceID != 0 ? ResolveMonoScript(instanceID) : nullptr;
}

// Whether a script call left the behaviour alive: its managed instance, taken before the call,
// still refers to it. Read from the managed object, as the behaviour may have been freed.
bool StillRefersTo(ScriptingObjectPtr instance, const MonoBehaviour* behaviour)
{
    // Only the address of `behaviour` is compared and nothing is read through it. An instance that
    // was null before the call gives false, so callers stop there as well.
    return instance != nullptr && GetWrapperNativePointer(instance) == behaviour;
}
} // namespace

// A checked cast for callbacks that receive a plain object: null and objects of another type both
// give null.
MonoBehaviour* AsMonoBehaviour(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord()) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// Defaults come first, then PostReset, where a behaviour's script may run its own Reset over them,
// and only then is the result applied. The mode passed is 4, which lacks bit 0x10, so a reset
// sends no OnDidApplyAnimationProperties (see ApplyLoadedState).
void ResetObject(Object& object, bool apply)
{
    object.Reset();
    object.PostReset();
    if (apply)
        object.ApplyLoadedState(4);
}

MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Name(kMemString)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_OnGUINode(this)
    , m_OnRenderObjectNode(this)
{
    // The list is circular, so its head must be made an empty ring before anything walks it or
    // appends to it.
    CircularListLinks::MakeEmpty(m_Coroutines);
}

MonoBehaviour::~MonoBehaviour()
{
    DestroyKeptScriptFields(m_KeptScriptFields);
    m_KeptScriptFields = nullptr;
    if (m_GUIState != nullptr)
    {
        // GetOrCreateGUIState builds this object by placement new in memory from AllocateMemory,
        // so its destructor is called by hand and the memory goes back under the same label.
        m_GUIState->~ObjectGUIState();
        FreeMemory(m_GUIState, kMemDynamicArray);
        m_GUIState = nullptr;
    }
    // Only the links are reset here; the coroutines themselves were stopped in
    // ReleaseBeforeDestroy.
    CircularListLinks::MakeEmpty(m_Coroutines);
}

void MonoBehaviour::InitializeClass()
{
    InstallScriptMessageHandlers();
    SetScriptInstanceReleaseFunction(&ReleaseBehaviourInstanceForReload);
    // Renames are looked up by class name. The first one belongs to a script class: Transfer makes
    // the script class's name the current type name before the script fields, which lets such an
    // entry apply.
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    // The binding is made once and only for a present module, so a non-null pointer also tells
    // CleanupClass that there is something to unregister.
    if (animation.IsModulePresent() && s_EnabledBinding == nullptr)
    {
        s_EnabledBinding = CreateMonoBehaviourEnabledBinding();
        animation.RegisterCustomFloatPropertyBinding(*GetClassTypeRecord(), MonoBehaviourEnabledBinding::kBindingIdentifier,
            s_EnabledBinding);
    }
}

void MonoBehaviour::CleanupClass()
{
    if (s_EnabledBinding == nullptr)
        return;
    // Only a present module was handed the binding; it must forget it before it goes.
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*GetClassTypeRecord(),
        MonoBehaviourEnabledBinding::kBindingIdentifier);
    DestroyMonoBehaviourEnabledBinding(s_EnabledBinding);
    s_EnabledBinding = nullptr;
}

// Unlinks all five nodes without asking which of them AddToManager linked. It runs in
// RemoveFromManager and again in ReleaseBeforeDestroy, so the nodes may already be out of their
// lists.
void MonoBehaviour::LeaveAllLists()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_OnGUINode.Unlink();
    m_OnRenderObjectNode.Unlink();
}

void MonoBehaviour::ReleaseBeforeDestroy()
{
    // An inactive GameObject is destroyed without a deactivation, which would have stopped them;
    // disabling alone keeps them running, so the lists left on disabling don't stop them.
    StopAllCoroutines(*this);
    LeaveAllLists();
    // Without the module the filter ID is 0 anyway, because GetOrCreateAudioScriptFilter sets it
    // only when the module is present.
    AudioModuleInterface& audio = GetAudioModuleInterface();
    if (audio.IsModulePresent())
        audio.ReleaseScriptFilter(m_AudioScriptFilter);
    m_AudioScriptFilter = 0;
    // From here on GetClass and GetMethod answer null, so the base class's release runs with no
    // script method to be found.
    DropScriptCache();
    Behaviour::ReleaseBeforeDestroy();
}

// Script cache and instance ----------------------------------------------------------------------

ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    // A strong handle keeps its target alive, so the cached pointer can be used directly. With a
    // weak handle the collector may have taken the target, so the runtime is asked each time and
    // null is a possible answer.
    const ScriptingGCHandleRecord& handle = GetManagedWrapperHandle();
    if (handle.m_Weakness == kScriptingGCHandleStrong)
        return handle.m_CachedTarget;
    return handle.HasHandle() ? GetScriptingGCHandleTarget(handle.m_Handle) : nullptr;
}

// Stricter than GetInstance: the managed object must also point back to this behaviour. A
// disconnected wrapper is still returned by GetInstance but fails here.
bool MonoBehaviour::IsInstanceValid() const
{
    ScriptingObjectPtr instance = GetInstance();
    return instance != nullptr && GetWrapperNativePointer(instance) == this;
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t MonoBehaviour::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

int32_t MonoBehaviour::GetExecutionOrder() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0;
}

bool MonoBehaviour::IsScriptableObjectKind() const
{
    return IsScriptAssetKind(GetScriptKind());
}

bool MonoBehaviour::IsStateMachineBehaviour() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour != 0;
}

ScriptingMethodPtr MonoBehaviour::GetMethod(int32_t slot) const
{
    // The table is read only while the kind is usable: other kinds keep an empty one.
    return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr;
}

void MonoBehaviour::DropScriptCache()
{
    // The member is cleared before the release, so nothing that runs during the release can find
    // the outgoing cache through this behaviour.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ReleaseMonoScriptCache(cache);
}

// Replaces cache and instance together. The old pair goes first, then the cache is acquired,
// because it supplies the kind that decides whether an instance may exist and the class to
// construct. `managedObject`, when given, becomes the instance; otherwise a new one is
// constructed.
void MonoBehaviour::CreateManagedInstance(ScriptingClassPtr klass, ScriptingObjectPtr managedObject, Object* monoScript)
{
    if (GetInstance() != nullptr)
        SetManagedWrapper(nullptr);
    DropScriptCache();

    // A script asset decides both class and execution order, and `klass` is then not used. Without
    // one, `klass` is taken with execution order 0.
    MonoScript* script = monoScript != nullptr && monoScript->IsDerivedFrom(*MonoScript::GetClassTypeRecord()) ? static_cast<MonoScript*>(monoScript) : nullptr;
    if (script != nullptr)
        m_ScriptCache = AcquireMonoScriptCache(script->GetScriptingClass(), this, script->GetExecutionOrder());
    else
        m_ScriptCache = AcquireMonoScriptCache(klass, this, 0);

    const int32_t kind = GetScriptKind();
    if (!IsUsableBehaviourScriptKind(kind))
    {
        if (IsWorldPlaying())
        {
            const core::string message = FormatScriptTypeError(kind, GetScriptFullClassName());
            ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, GetInstanceID());
        }
        // An acquired cache stays although there is no instance: GetScriptKind can still tell the
        // kind, and MakeLoadedInstance, which acts only when both are missing, doesn't try and
        // warn again.
        return;
    }
    if (managedObject != nullptr)
    {
        // This object already exists on the managed side, so it is linked and no constructor is
        // run for it. The old wrapper had to be withdrawn above, since an object that has a
        // wrapper keeps it.
        CreateManagedWrapperOfClass(managedObject, this);
        return;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr instance = NewManagedWrapperConstructed(GetClass(), this, &exception);
    // A constructor that throws doesn't cost the behaviour its instance: the exception is logged
    // against this object and the instance stays linked.
    if (instance != nullptr && exception != nullptr)
        LogManagedException(exception, GetInstanceID(), nullptr, true);
    if (instance == nullptr && IsWorldPlaying())
    {
        const core::string message =
            FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str());
        ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, GetInstanceID());
    }
}

// Drops instance and cache but keeps m_Script and the Awake and Start flags. With both gone and
// the reference kept, the next ApplyLoadedState can build the instance again from the script.
void MonoBehaviour::ReleaseManagedInstance()
{
    if (GetInstance() != nullptr)
        SetManagedWrapper(nullptr);
    DropScriptCache();
}

void MonoBehaviour::ReportMissingScript() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const core::string message = FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
        gameObject != nullptr ? gameObject->GetName() : "<null>");
    ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, GetInstanceID());
}

void MonoBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr managedObject, Object* monoScript)
{
    // The added flag stays set while the instance is rebuilt, so the behaviour joins again.
    const bool added = IsAddedToManager();
    // Leaving comes before the rebuild, so that OnDisable and the removal of the image effect
    // still use the old instance and its method table. Joining again runs OnEnable on the new
    // instance, but Awake only if none was attempted before.
    if (added)
        RemoveFromManager();
    CreateManagedInstance(klass, managedObject, monoScript);
    if (added)
        AddToManager();
}

// Changes the script reference and rebuilds the instance to match. An ID that resolves to no
// script is still stored, so the reference isn't lost, and the behaviour is left without an
// instance. A script that doesn't fit this object clears the reference to 0.
void MonoBehaviour::SetScript(int32_t scriptInstanceID, ScriptingObjectPtr managedObject)
{
    // An unchanged reference keeps the present instance, and `managedObject` is not used. Transfer
    // relies on m_Script still holding the old ID at this point.
    if (scriptInstanceID == m_Script)
    {
        if (IsWorldPlaying() && GetClass() == nullptr)
            ReportMissingScript();
        return;
    }
    MonoScript* script = ResolveBehaviourScript(scriptInstanceID);
    if (script != nullptr)
    {
        const int32_t kind = script->GetScriptType();
        bool fits;
        // On a GameObject the script asset kinds are refused. Without one, a first script may be
        // of either sort; after that a script asset accepts any kind but 0, and any other object
        // accepts only kinds that aren't script assets.
        if (GetGameObjectPtr() != nullptr)
            fits = !IsScriptAssetKind(kind);
        else if (m_Script == 0)
            fits = true;
        else if (IsScriptableObjectKind())
            fits = kind != 0;
        else
            fits = !IsScriptAssetKind(kind);
        if (fits)
            m_Script = scriptInstanceID;
        else
        {
            // With the script refused, the rebuild below gets neither class nor script. For
            // example, a ScriptableObject script set on a GameObject's behaviour ends with
            // m_Script 0 and the previous instance gone.
            script->ReleaseScriptCache();
            m_Script = 0;
            script = nullptr;
        }
    }
    else
        m_Script = scriptInstanceID;

    RebuildInstance(script != nullptr ? script->GetScriptingClass() : nullptr, managedObject, script);
}

// Goes through the class's script asset when one can be used, so that m_Script follows the class.
// Otherwise the instance is rebuilt and the reference stays as it is.
void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr managedObject)
{
    if (klass == nullptr)
    {
        if (IsWorldPlaying() && GetClass() == nullptr)
            ReportMissingScript();
        return;
    }
    if (MonoScript* script = FindMonoScriptForNewInstance(klass))
    {
        SetScript(script->GetInstanceID(), managedObject);
        return;
    }
    // If the present reference still resolves, CreateManagedInstance takes the class from that
    // script; `klass` counts only when it doesn't.
    RebuildInstance(klass, managedObject, ResolveBehaviourScript(m_Script));
}

// The reference is preferred, and the class is the fallback when the script object can't be
// resolved. Null is passed as the managed object, so this behaviour gets an instance of its own
// and never shares the other's.
void MonoBehaviour::AdoptScriptOf(const MonoBehaviour& other)
{
    if (ResolveInstanceID(other.m_Script) != nullptr)
        SetScript(other.m_Script, nullptr);
    else if (other.GetClass() != nullptr)
        SetScriptClass(other.GetClass(), nullptr);
    else if (IsWorldPlaying() && GetClass() == nullptr)
        ReportMissingScript();
}

// Lifecycle ---------------------------------------------------------------------------------------

bool MonoBehaviour::CallSlotIfPresent(int32_t slot)
{
    // The answer means "still alive, go on", not "the method succeeded", so a script without the
    // method gives true. After false the caller must return without touching a member.
    ScriptingMethodPtr method = GetMethod(slot);
    if (method == nullptr)
        return true;
    ScriptingObjectPtr instance = GetInstance();
    InvokeMethod(*this, method);
    return StillRefersTo(instance, this);
}

void MonoBehaviour::CallAwake()
{
    // Set first: Awake is attempted at most once, even when it throws or re-enters.
    m_DidAwake = true;
    ScriptingObjectPtr instance = GetInstance();
    if (ScriptingMethodPtr internalAwake = GetMethod(kSlotInternalAwake))
    {
        // The internal Awake goes before the script's own. Its result isn't looked at; only the
        // behaviour's survival matters.
        InvokeMethod(*this, internalAwake);
        if (!StillRefersTo(instance, this))
            return;
    }
    ScriptingMethodPtr awake = GetMethod(kSlotAwake);
    if (awake == nullptr || !IsInstanceValid())
        return;
    // A failed Awake disables the behaviour. The survival test comes second in the condition but
    // before SetEnabled, as the failing script may also have destroyed the behaviour.
    if (!InvokeMethod(*this, awake) && StillRefersTo(instance, this))
        SetEnabled(false);
}

// Runs Start at most once, whoever asks first. If a fixed step comes before the delayed call,
// CallUpdateMethod starts the script and StartCallback later returns at the flag. The flag is set
// before the calls, so a script that re-enters here doesn't start twice.
void MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return;
    m_DidStart = true;
    if (ScriptingMethodPtr main = GetMethod(kSlotMainCoroutine))
    {
        // The main coroutine goes before Start and may destroy the behaviour, in which case the
        // method table must not be read again.
        ScriptingObjectPtr instance = GetInstance();
        CallMethodOrStartCoroutine(*this, main, nullptr);
        if (!StillRefersTo(instance, this))
            return;
    }
    if (ScriptingMethodPtr start = GetMethod(kSlotStartCoroutine))
        CallMethodOrStartCoroutine(*this, start, nullptr);
}

// The delayed call was queued under an instance ID, so by the time it runs the object may have
// lost its instance, for example in a reload. It is then skipped, and m_DidStart stays false.
int32_t MonoBehaviour::StartCallback(Object* object, void* userData)
{
    (void)userData;
    if (MonoBehaviour* behaviour = AsMonoBehaviour(object))
    {
        if (behaviour->GetInstance() != nullptr)
            behaviour->CallStart();
    }
    return 1;
}

void MonoBehaviour::MakeLoadedInstance()
{
    // Read on the loading thread, it holds only its script's reference: the instance is made here,
    // where script code may run.
    if (GetInstance() == nullptr && m_ScriptCache == nullptr && m_Script != 0)
    {
        if (MonoScript* script = ResolveBehaviourScript(m_Script))
            RebuildInstance(script->GetScriptingClass(), nullptr, script);
    }
    // The script fields that read kept come into the new instance before any of its messages.
    if (m_KeptScriptFields != nullptr)
    {
        // The bytes are detached from the member before they are read, so nothing that happens
        // during the read can use or free them a second time. They are freed even when no instance
        // could be made; the stored fields are then dropped.
        KeptScriptFields* kept = m_KeptScriptFields;
        m_KeptScriptFields = nullptr;
        if (ScriptingObjectPtr instance = GetInstance())
            ReadKeptScriptFields(*kept, instance, GetClass(), m_ScriptCache);
        DestroyKeptScriptFields(kept);
    }
}

// Makes the instance first, then sends the messages that AddToManager won't send for this object,
// and only then lets the base class act. Each script call may end the function early.
void MonoBehaviour::ApplyLoadedState(int32_t mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    MakeLoadedInstance();
    // Comes after the instance is made, because GetMessageInterestMask answers 0 without one.
    if (gameObject != nullptr)
        gameObject->UpdateSupportedMessages();
    if (GetInstance() == nullptr)
    {
        Behaviour::ApplyLoadedState(mode);
        return;
    }
    // Taken while the object is certainly alive. After a script call the ID is looked up and the
    // result compared with `this`, which tells whether the object still exists without reading its
    // memory.
    const int32_t id = GetInstanceID();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if ((mode & 0x10) != 0 && active && !IsStateMachineBehaviour())
    {
        CallMessage(*this, kSlotOnDidApplyAnimationProperties);
        // The script may have destroyed this behaviour (or replaced its instance) meanwhile.
        if (FindRegisteredObject(id) != this || !IsInstanceValid())
            return;
    }

    if (IsStateMachineBehaviour())
    {
        // AddToManager turns state machine behaviours away, so their Awake and OnEnable are run
        // here. A persistent one that isn't shared between animators gets neither.
        if (!m_DidAwake && GetEnabled() && (m_ScriptCache->isSharedBetweenAnimators != 0 || !IsPersistent()))
        {
            CallAwake();
            if (FindRegisteredObject(id) != this || !IsInstanceValid())
                return;
            if (!CallSlotIfPresent(kSlotOnEnable))
                return;
        }
    }
    else if (!(GetEnabled() && active) && !m_DidAwake)
    {
        // Enabled behaviours on an active GameObject don't come here, as AddToManager wakes them.
        // A disabled one on an active GameObject gets Awake but no OnEnable; a script asset
        // without a GameObject gets both; a plain behaviour on an inactive GameObject gets
        // neither, so its Awake still lies ahead.
        const bool enable = IsScriptableObjectKind();
        if (active || enable)
        {
            CallAwake();
            if (FindRegisteredObject(id) != this || !IsInstanceValid())
                return;
        }
        if (enable && !CallSlotIfPresent(kSlotOnEnable))
            return;
    }
    Behaviour::ApplyLoadedState(mode);
}

// Links the behaviour into a list only for the methods its script has, then runs Awake and
// OnEnable. Linking comes first, so a removal set off by those methods finds the nodes in place
// and can unlink them.
void MonoBehaviour::AddToManager()
{
    if (GetInstance() == nullptr || IsStateMachineBehaviour())
        return;
    // Only a script with a Start or a main coroutine queues the call. RemoveFromManager cancels it
    // with the same function and null data, so the two must be changed together.
    if (GetMethod(kSlotStartCoroutine) != nullptr || GetMethod(kSlotMainCoroutine) != nullptr)
    {
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CallDelayed(&MonoBehaviour::StartCallback, GetInstanceID(), nullptr, nullptr, kBehaviourStartCallMode,
                kBehaviourStartCallDelay, 0.0f);
    }
    const int32_t key = GetExecutionOrder();
    if (GetMethod(kSlotUpdate) != nullptr)
        if (BehaviourManager* manager = GetUpdateBehaviourManager())
            manager->AddBehaviour(m_UpdateNode, key);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        if (BehaviourManager* manager = GetFixedUpdateBehaviourManager())
            manager->AddBehaviour(m_FixedUpdateNode, key);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, key);
    if (GetMethod(kSlotOnRenderObject) != nullptr)
    {
        const ScriptRenderServices* render = GetScriptRenderServices();
        if (BehaviourListNode* list = render != nullptr && render->getOnRenderObjectList != nullptr ? render->getOnRenderObjectList() : nullptr)
        {
            // Appending a node that is still linked would break the ring it is in, so it is taken
            // out first.
            m_OnRenderObjectNode.Unlink();
            CircularListLinks::Append(*list, m_OnRenderObjectNode);
        }
    }
    if (GetMethod(kSlotOnGUI) != nullptr)
    {
        IMGUIModuleInterface& gui = GetIMGUIModuleInterface();
        if (!gui.IsModulePresent())
            PrintConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        else
        {
            // The mask is read from the script class on each join, so it matches the present
            // script after a rebuild.
            m_GUITargetMask = gui.GetGUITargetMask(GetClass());
            gui.AddOnGUIBehaviour(m_OnGUINode);
        }
    }

    const int32_t id = GetInstanceID();
    if (!m_DidAwake)
    {
        CallAwake();
        // Awake may have destroyed the behaviour, replaced its instance or disabled it. In each of
        // these cases OnEnable must not follow from here.
        if (FindRegisteredObject(id) != this || !IsInstanceValid() || !GetEnabled())
            return;
    }
    if (ScriptingMethodPtr onEnable = GetMethod(kSlotOnEnable))
    {
        InvokeMethod(*this, onEnable);
        if (FindRegisteredObject(id) != this || !IsInstanceValid() || !GetEnabled())
            return;
    }
    // Reached only by a behaviour that is still enabled after its own messages. Lifting the bypass
    // also creates the audio filter if the script has a filter method and none was made yet.
    AddImageEffect();
    SetAudioFilterBypass(false);
}

void MonoBehaviour::RemoveFromManager()
{
    // The lists are left before any script code runs, so OnDisable works on a behaviour that is
    // already out of them.
    LeaveAllLists();
    if (GetInstance() != nullptr && GetMethod(kSlotOnRenderImage) != nullptr)
        RemoveImageEffect();
    if (IsStateMachineBehaviour() || !IsInstanceValid())
        return;
    // A behaviour whose Awake was never attempted got no OnEnable either, so it is sent no
    // OnDisable.
    if (m_DidAwake)
    {
        if (!CallSlotIfPresent(kSlotOnDisable))
            return;
        if (!CallSlotIfPresent(kSlotOnDisableInternal))
            return;
    }
    if (GetMethod(kSlotStartCoroutine) != nullptr || GetMethod(kSlotMainCoroutine) != nullptr)
    {
        // A Start that hasn't run yet is withdrawn with m_DidStart still false, so the next
        // AddToManager queues it again.
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::StartCallback, nullptr, nullptr);
        if (!IsInstanceValid())
            return;
    }
    // The filter is only bypassed, not released: it stays with the behaviour for the next enabling
    // and goes in ReleaseBeforeDestroy.
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int32_t deactivationMode)
{
    StopAllCoroutines(*this);
    Behaviour::Deactivate(deactivationMode);
}

// The shared body of the three update calls. A pending Start runs first, so the script's first
// update can't come before its Start, whichever list is run first.
void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    if (IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    ScriptingObjectPtr instance = GetInstance();
    // A Start run here may have deactivated the GameObject: only then is the activity looked at.
    const bool starting = !m_DidStart;
    CallStart();
    if (!StillRefersTo(instance, this))
        return;
    if (starting)
        CallMessage(*this, slot);
    else
        CallUpdateMessage(*this, slot);
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kSlotUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kSlotFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kSlotLateUpdate);
}

void MonoBehaviour::OnGameObjectDestroying()
{
    // Catches a script that destroys the same GameObject again from within its OnDisable or
    // OnDestroy: the nested call is reported and sends no second round of messages.
    if (m_Destroying)
    {
        ReportError("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_Destroying = true;
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    // Script assets get OnDisable here, directly before OnDestroy. Other behaviours get theirs
    // from RemoveFromManager.
    if (IsScriptableObjectKind())
    {
        if (!CallSlotIfPresent(kSlotOnDisable))
            return;
        if (!CallSlotIfPresent(kSlotOnDisableInternal))
            return;
    }
    if (IsInstanceValid())
        CallSlotIfPresent(kSlotOnDestroy);
}

// Answers whether the object may still be used afterwards. OnDisable goes to the state machine
// behaviours that ApplyLoadedState would have enabled, by the same shared or not persistent test,
// and to script assets; other behaviours are sent nothing.
bool MonoBehaviour::CallDisableBeforeUnload()
{
    if (GetInstance() == nullptr)
        return true;
    const bool stateMachine = IsStateMachineBehaviour();
    if ((stateMachine && (m_ScriptCache->isSharedBetweenAnimators != 0 || !IsPersistent()))
        || (!stateMachine && IsScriptableObjectKind()))
    {
        // Each call may have destroyed this object: it is not read after a false answer.
        return CallSlotIfPresent(kSlotOnDisable) && CallSlotIfPresent(kSlotOnDisableInternal);
    }
    return IsInstanceValid();
}

// The script's Reset runs only outside play. It has no slot in the method table, so it is searched
// by name, and only a form without parameters is accepted.
void MonoBehaviour::PostReset()
{
    if (GetInstance() == nullptr || IsWorldPlaying())
        return;
    if (ScriptingMethodPtr reset = FindScriptingMethodWithFlags(GetClass(), "Reset", kSearchNoParameters))
        InvokeMethod(*this, reset);
}

ScriptingMethodPtr MonoBehaviour::FindInstanceMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return nullptr;
    return FindScriptingMethodWithFlags(GetClass(), name, kSearchInstanceOnly);
}

uint32_t MonoBehaviour::GetMessageInterestMask() const
{
    if (GetInstance() == nullptr)
        return 0;
    uint32_t mask = 0;
    const MessageList& messages = GetMessageList();
    for (size_t i = 0; i < messages.Size(); ++i)
    {
        const MessageDescriptor* message = messages.GetByIndex(static_cast<int32_t>(i));
        if (message == nullptr || !message->IsForScripts() || !message->IsInterestTracked())
            continue;
        // The message index is folded into 32 bits: index 35 gives 35 % 32 = 3 and sets the value
        // 8, the same bit as index 3. A clear bit therefore rules its messages out, while a set
        // bit only says that at least one of those sharing it is handled.
        if (m_ScriptCache->GetMessageMethod(message->m_Index) != nullptr)
            mask |= 1u << (static_cast<uint32_t>(message->m_Index) % 32u);
    }
    return mask;
}

ScriptingArrayPtr MonoBehaviour::GetRequiredComponentTypes(ScriptingClassPtr klass)
{
    const ManagedAttributeManager* attributes = GetManagedAttributeManager();
    return attributes != nullptr ? attributes->GetRequiredComponents(klass) : nullptr;
}

// Rendering, GUI and audio hooks ---------------------------------------------------------------------

void MonoBehaviour::CallOnRenderObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    CallStart();
    // Start may have destroyed the behaviour.
    if (StillRefersTo(instance, this) && IsInstanceValid())
        CallMessage(*this, kSlotOnRenderObject);
}

void MonoBehaviour::AddImageEffect()
{
    ScriptingMethodPtr onRenderImage = GetMethod(kSlotOnRenderImage);
    const ScriptRenderServices* render = GetScriptRenderServices();
    GameObject* gameObject = GetGameObjectPtr();
    // Without the method, the render services, a GameObject or a camera on it there is nothing to
    // hook, and the behaviour simply goes without the effect.
    if (onRenderImage == nullptr || render == nullptr || render->findCamera == nullptr || render->addImageEffect == nullptr
        || gameObject == nullptr)
        return;
    Component* camera = render->findCamera(*gameObject);
    if (camera == nullptr)
        return;
    ScriptImageEffect effect;
    effect.userData = this;
    effect.callback = &MonoBehaviour::RenderImageCallback;
    // Both flags come from attributes on the script's method itself, so they are read anew each
    // time the effect is added.
    effect.transformsToLDR = ScriptingMethodHasAttribute(onRenderImage,
        LookupScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "ImageEffectTransformsToLDR"));
    effect.opaque = ScriptingMethodHasAttribute(onRenderImage, LookupScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "ImageEffectOpaque"));
    render->addImageEffect(*camera, effect);
}

void MonoBehaviour::RemoveImageEffect()
{
    const ScriptRenderServices* render = GetScriptRenderServices();
    GameObject* gameObject = GetGameObjectPtr();
    if (render == nullptr || render->findCamera == nullptr || render->removeImageEffect == nullptr || gameObject == nullptr)
        return;
    if (Component* camera = render->findCamera(*gameObject))
    {
        // The entry is named by its receiver and callback, the same two values AddImageEffect
        // gave; the attribute flags aren't filled in for a removal.
        ScriptImageEffect effect;
        effect.userData = this;
        effect.callback = &MonoBehaviour::RenderImageCallback;
        render->removeImageEffect(*camera, effect);
    }
}

void MonoBehaviour::RenderImageCallback(Object* object, Object* source, Object* destination)
{
    MonoBehaviour* behaviour = AsMonoBehaviour(object);
    if (behaviour == nullptr || behaviour->IsStateMachineBehaviour() || behaviour->GetInstance() == nullptr)
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    behaviour->CallStart();
    // Start may have destroyed the behaviour.
    if (!StillRefersTo(instance, behaviour))
        return;
    // Looked up only after Start has run, as Start may have changed the script and with it the
    // method table.
    ScriptingMethodPtr onRenderImage = behaviour->GetMethod(kSlotOnRenderImage);
    if (onRenderImage == nullptr || !behaviour->IsInstanceValid())
        return;
    ManagedMethodCall call;
    call.InitForTarget(behaviour->GetInstance(), onRenderImage);
    call.SetContextInstanceID(behaviour->GetInstanceID());
    // A null source or destination reaches the script as null, since the wrapper of null is null.
    // Wrappers are made here on first use.
    call.AddObject(GetOrCreateManagedWrapper(source));
    call.AddObject(GetOrCreateManagedWrapper(destination));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

ObjectGUIState& MonoBehaviour::GetOrCreateGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = new (AllocateMemory(sizeof(ObjectGUIState), alignof(ObjectGUIState), kMemDynamicArray)) ObjectGUIState();
    return *m_GUIState;
}

// Answers 0 when the script has no OnGUI, or when a Start run here ended the instance. Note the
// order in which the arguments are passed on: `third` goes first, then the GUI state, then `first`
// and `second`.
int32_t MonoBehaviour::DoGUI(int32_t first, int32_t second, int32_t third)
{
    ScriptingMethodPtr onGUI = GetMethod(kSlotOnGUI);
    if (GetInstance() == nullptr || onGUI == nullptr)
        return 0;
    CallStart();
    if (!IsInstanceValid())
        return 0;
    return GetIMGUIModuleInterface().CallOnGUI(third, GetOrCreateGUIState(), first, second, onGUI, GetInstanceID());
}

ScriptAudioFilter* MonoBehaviour::GetOrCreateAudioScriptFilter()
{
    AudioModuleInterface& audio = GetAudioModuleInterface();
    if (!audio.IsModulePresent())
        return nullptr;
    // An existing filter is returned whatever the GameObject's state. Only creation needs the
    // script method and an active GameObject, so bypassing during a removal from an inactive
    // GameObject creates nothing.
    if (m_AudioScriptFilter != 0)
        return audio.GetScriptFilter(m_AudioScriptFilter);
    const GameObject* gameObject = GetGameObjectPtr();
    if (GetMethod(kSlotOnAudioFilterRead) == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return nullptr;
    m_AudioScriptFilter = audio.CreateScriptFilter(*this);
    // An ID of 0 means no filter was made. Nothing is remembered about that, so the next call
    // tries again.
    return m_AudioScriptFilter != 0 ? audio.GetCreatedScriptFilter(m_AudioScriptFilter) : nullptr;
}

// Unlike GetOrCreateAudioScriptFilter this never makes a filter, so null may just mean that none
// was needed so far.
ScriptAudioFilter* MonoBehaviour::GetAudioScriptFilter()
{
    AudioModuleInterface& audio = GetAudioModuleInterface();
    return audio.IsModulePresent() && m_AudioScriptFilter != 0 ? audio.GetScriptFilter(m_AudioScriptFilter) : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    AudioModuleInterface& audio = GetAudioModuleInterface();
    if (!audio.IsModulePresent())
        return;
    if (ScriptAudioFilter* filter = GetOrCreateAudioScriptFilter())
        audio.SetScriptFilterBypass(*filter, bypass);
}

// Names -------------------------------------------------------------------------------------------

const char* MonoBehaviour::GetName() const
{
    // On a GameObject the name is the GameObject's; m_Name counts only for objects without one,
    // such as script assets. SetName follows the same split.
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name;
}

core::string MonoBehaviour::GetScriptClassName() const
{
    {
        // The lock keeps the script object registered while its name is read, and the returned
        // string is built before the lock is released. An unregistered script isn't loaded for
        // this; the class name is used instead.
        ObjectRegistryAutoLock lock;
        Object* object = FindRegisteredObject(m_Script);
        if (object != nullptr && object->IsDerivedFrom(*MonoScript::GetClassTypeRecord()))
            return static_cast<MonoScript*>(object)->GetScriptClassName();
    }
    if (ScriptingClassPtr klass = GetClass())
        return core::string(GetScriptingClassName(klass));
    return core::string();
}

// The script object is asked before the class, so the warnings in CreateManagedInstance can name a
// script whose class isn't there. With neither, the name is empty.
core::string MonoBehaviour::GetScriptFullClassName() const
{
    {
        ObjectRegistryAutoLock lock;
        Object* object = FindRegisteredObject(m_Script);
        if (object != nullptr && object->IsDerivedFrom(*MonoScript::GetClassTypeRecord()))
            return static_cast<MonoScript*>(object)->GetFullClassName();
    }
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return core::string();
    return GetScriptingClassFullName(klass);
}

// Serialized form ---------------------------------------------------------------------------------

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    BehaviourScriptReference script;
    // The reference travels through a local copy. Read straight into m_Script, the new ID would
    // already equal the member when SetScript compares them, and the instance would never be
    // rebuilt.
    script.m_InstanceID = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    constexpr bool kIsRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    // Away from the loading thread SetScript rebuilds the instance at once, so the script fields
    // transferred further down land in the new one. Data without an m_Script field leaves the
    // present script alone.
    if constexpr (TransferFunction::kIsReading)
    {
        // The loading thread only stores the reference: the loader makes the instance itself, and
        // script code runs on the main thread alone.
        if (transfer.HasOption(kTransferStoredObjectLoading))
            m_Script = script.m_InstanceID;
        else if (WasFieldRead(transfer))
            SetScript(script.m_InstanceID, nullptr);
    }
    else if constexpr (kIsRemap)
    {
        // The remapped ID also goes through SetScript, so a reference that now names another
        // script gets an instance to match.
        if (transfer.IsWriteBack())
            SetScript(script.m_InstanceID, nullptr);
    }
    // The script's own serialized fields follow; without a managed instance there is nothing to
    // hold them. The byte-swapping write has no script-field kind (no player writes that order).
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamReadTransfer>
        || std::is_same_v<TransferFunction, SwappedBinaryStreamReadTransfer>)
    {
        // Read on the loading thread there is no instance yet: the fields wait for the one
        // ApplyLoadedState makes.
        DestroyKeptScriptFields(m_KeptScriptFields);
        m_KeptScriptFields = nullptr;
        if (GetInstance() == nullptr && transfer.HasOption(kTransferStoredObjectLoading))
        {
            // The engine's own fields were read above, so what follows in the data belongs to the
            // script. It is kept together with the options and the byte order, because the
            // transfer itself will be gone when the instance is made.
            m_KeptScriptFields = KeepScriptFieldBytes(transfer.GetCache(), transfer.GetOptions(),
                std::is_same_v<TransferFunction, SwappedBinaryStreamReadTransfer>);
            return;
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        // The same under another stored layout or the other byte order: the stored layout goes
        // with the bytes, to look the fields up in when the instance exists.
        DestroyKeptScriptFields(m_KeptScriptFields);
        m_KeptScriptFields = nullptr;
        if (GetInstance() == nullptr && transfer.HasOption(kTransferStoredObjectLoading))
        {
            // Returning here skips TransferScriptFields, which would need an instance to fill.
            m_KeptScriptFields = KeepTypeCheckedScriptFields(transfer);
            return;
        }
    }
    // Transfer functions that TransferScriptFields has no form for compile to nothing here, so
    // they handle only the engine's own fields.
    if constexpr (requires(ScriptingObjectPtr instance) { TransferScriptFields(transfer, instance, nullptr, nullptr); })
    {
        if (ScriptingObjectPtr instance = GetInstance())
        {
            // Renames of script fields are registered under the script class's name, not this one's.
            if constexpr (requires { transfer.SetCurrentTypeName(""); })
                transfer.SetCurrentTypeName(GetScriptingClassName(GetClass()));
            TransferScriptFields(transfer, instance, GetClass(), m_ScriptCache);
        }
    }
}
// Must stay below the template's definition and in this file, since the body of Transfer is
// visible only here.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(MonoBehaviour)
