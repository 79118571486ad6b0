#pragma once
// The native half of every script component and script asset: it names its script (a MonoScript),
// owns the managed instance of the script's class and turns engine events into calls of the
// script's methods. A component (script kind 0) lives on a GameObject; a script asset (kinds 1
// and 2, ScriptableObject classes) lives alone.
//
// Order of the lifecycle calls, for a component on an active GameObject:
//   Awake       once, when loaded or created (enabled or not); an exception in it disables it;
//   OnEnable    each time it joins the update managers;
//   Start       once, at the first delayed-call pass after it was first enabled, or before its
//               first Update, FixedUpdate or LateUpdate, whichever comes first; disabling it
//               before then cancels it (enabling schedules it again);
//   Update, FixedUpdate, LateUpdate  from the three behaviour managers while enabled;
//   OnDisable   each time it leaves them;
//   OnDestroy   when destroyed, when Awake was attempted.
// After every managed call the behaviour checks that its managed instance still points at it: a
// script that destroyed its own object ends the step there.
//
// Main thread only; the script cache's reference count is its only shared state.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

struct MonoScriptCache;
struct KeptScriptFields;
struct Coroutine;
struct ObjectGUIState;
class ScriptAudioFilter;

/// The links of a coroutine list: the behaviour's head, or a coroutine's membership.
struct CoroutineListNode
{
    CoroutineListNode* prev = nullptr;
    CoroutineListNode* next = nullptr;
};

class MonoBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    /// Enabled, no script, no instance, empty coroutine list.
    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    /// Leaves every list and drops the script cache.
    void ReleaseBeforeDestroy() override;
    /// Awake (and OnEnable for a script asset) for a behaviour that does not join the managers,
    /// then the behaviour's own joining or leaving.
    void ApplyLoadedState(int32_t mode) override;
    /// The managed instance of a behaviour read without one (on the loading thread), made and
    /// given the script fields the read kept; nothing when it has an instance. Main thread: its
    /// own ApplyLoadedState calls it, and so does a script-field read that reaches it first.
    void MakeLoadedInstance();
    /// Calls the script's "Reset" while the world is not playing.
    void PostReset() override;
    bool IsScriptInstance() const override { return true; }
    bool HasPerInstanceSerializedLayout() const override { return true; }
    /// The GameObject's name when attached, else the behaviour's own.
    const char* GetName() const override;
    void SetName(const char* name) override;

    /// The Behaviour fields, "m_Script" ("PPtr<MonoScript>"), "m_Name" ("string"); reading
    /// points the behaviour at the script it read.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The interest bits of the engine messages its script implements.
    uint32_t GetMessageInterestMask() const override;
    /// OnDisable for a script asset, then OnDestroy, once.
    void OnGameObjectDestroying() override;
    /// Stops every coroutine, then leaves the managers.
    void Deactivate(int32_t deactivationMode) override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    /// Schedules Start, joins the update, OnRenderObject and OnGUI lists of the methods the script
    /// has, then Awake (first time), OnEnable, the camera's image effect and the audio filter.
    void AddToManager() override;
    /// Leaves every list and the camera's image effects, then OnDisable, the cancelling of a
    /// pending Start and the bypass of the audio filter.
    void RemoveFromManager() override;

    // Script and instance.

    /// Points the behaviour at the MonoScript of that instance ID (0: none) and rebuilds the
    /// managed instance, adopting `managedObject` when given.
    void SetScript(int32_t scriptInstanceID, ScriptingObjectPtr managedObject = nullptr);
    /// The same from a managed class (the class's MonoScript when one exists).
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr managedObject = nullptr);
    /// Uses the script (or class) of another behaviour.
    void AdoptScriptOf(const MonoBehaviour& other);
    /// Takes the class's script cache and creates (or adopts) the managed instance.
    void CreateManagedInstance(ScriptingClassPtr klass, ScriptingObjectPtr managedObject, Object* monoScript);
    /// Detaches the managed instance and drops the script cache (before assemblies are reloaded).
    void ReleaseManagedInstance();
    /// Stores the script's instance ID alone (the loading thread, before the script is read).
    void SetScriptInstanceIDUnchecked(int32_t scriptInstanceID) { m_Script = scriptInstanceID; }
    int32_t GetScriptInstanceID() const { return m_Script; }

    /// "__internalAwake" then "Awake", once.
    void CallAwake();
    /// The Start step: "Main" then "Start", once; either may run as a coroutine.
    void CallStart();

    /// The managed instance, or null.
    ScriptingObjectPtr GetInstance() const;
    /// The instance exists and still points at this object (a script may have destroyed it).
    bool IsInstanceValid() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    /// The class (null without a cache), the script kind (-1 without), the execution order (0).
    ScriptingClassPtr GetClass() const;
    int32_t GetScriptKind() const;
    int32_t GetExecutionOrder() const;
    bool IsScriptableObjectKind() const;
    bool IsStateMachineBehaviour() const;
    /// The method of a cache slot (fixed slot or 29 + message index), or null.
    ScriptingMethodPtr GetMethod(int32_t slot) const;

    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsDestroying() const { return m_Destroying; }

    /// The class name of its script, and namespace plus class name.
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;

    /// An instance method of the class or its bases (null without an instance).
    ScriptingMethodPtr FindInstanceMethod(const char* name) const;
    /// Before script objects are unloaded: OnDisable for a script asset; whether the instance
    /// still points at this object.
    bool CallDisableBeforeUnload();

    /// The managed array of the component types the class requires, or null.
    static ScriptingArrayPtr GetRequiredComponentTypes(ScriptingClassPtr klass);
    ScriptingArrayPtr GetRequiredComponentTypes() const { return GetRequiredComponentTypes(GetClass()); }

    // Rendering and GUI hooks.

    /// Called by the render manager for every behaviour of its OnRenderObject list: the Start
    /// step, then "OnRenderObject".
    void CallOnRenderObject();
    /// Registers OnRenderImage with the GameObject's camera (when both exist); called when the
    /// behaviour joins its managers and by a camera when it starts.
    void AddImageEffect();
    /// The camera's image-effect callback: the Start step, then "OnRenderImage" with the wrappers
    /// of both textures.
    static void RenderImageCallback(Object* behaviour, Object* source, Object* destination);
    /// Called by the immediate-mode GUI module with values of its own: the Start step, then one
    /// OnGUI pass through the module; its result, or 0 without an instance or an OnGUI method.
    int32_t DoGUI(int32_t first, int32_t second, int32_t third);
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool value) { m_UseGUILayout = value; }
    /// The GUI module's record for this behaviour, made on first request.
    ObjectGUIState& GetOrCreateGUIState();
    /// The mask the GUI module computed for the class's OnGUI when the behaviour joined (1 before).
    int32_t GetGUITargetMask() const { return m_GUITargetMask; }
    /// The audio module's filter that runs OnAudioFilterRead, made on first need; null without the
    /// module, without the method or on an inactive GameObject.
    ScriptAudioFilter* GetOrCreateAudioScriptFilter();
    /// The filter of an existing handle only.
    ScriptAudioFilter* GetAudioScriptFilter();

    /// The head of its coroutine list, oldest first (Coroutine.h).
    CoroutineListNode& GetCoroutineList() { return m_Coroutines; }

    /// The delayed callback that runs the Start step; answers 1.
    static int32_t StartCallback(Object* object, void* userData);

    /// The class's initialisation: the message handler pair, the renamed fields and, with an
    /// animation module, the binding of the enabled state.
    static void InitializeClass();
    /// Frees that binding.
    static void CleanupClass();

private:
    // Drops the cache (and the method table with it).
    void DropScriptCache();
    // The warning for a behaviour whose script is missing, while the world is playing.
    void ReportMissingScript() const;
    // SetScript's and SetScriptClass's last part: leave the managers when added, make the script
    // cache and managed instance again, then join the managers again.
    void RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr managedObject, Object* monoScript);
    // The per-frame calls: the Start step, then the slot's message.
    void CallUpdateMethod(int32_t slot);
    // Calls the method of a slot when present; false when the object was destroyed by it.
    bool CallSlotIfPresent(int32_t slot);
    // Unlinks the update, GUI and OnRenderObject nodes.
    void LeaveAllLists();
    // The image effect this behaviour registers with a camera (flags from OnRenderImage's attributes).
    void RemoveImageEffect();
    // Bypasses the audio filter (leaving) or lets it run (joining) when there is one.
    void SetAudioFilterBypass(bool bypass);

    int32_t m_Script = 0;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache = nullptr;
    // The script-field bytes a read without an instance kept, until ApplyLoadedState reads them.
    KeptScriptFields* m_KeptScriptFields = nullptr;
    CoroutineListNode m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_OnGUINode;
    BehaviourListNode m_OnRenderObjectNode;
    ObjectGUIState* m_GUIState = nullptr;
    int32_t m_GUITargetMask = 1;
    uint64_t m_AudioScriptFilter = 0;
    bool m_DidAwake = false;
    bool m_DidStart = false;
    bool m_UseGUILayout = true;
    bool m_Destroying = false;
};

/// The behaviour as a MonoBehaviour when it is one, else null.
MonoBehaviour* AsMonoBehaviour(Object* object);

/// For any engine object: Reset, PostReset, then ApplyLoadedState(4) when `apply`.
void ResetObject(Object& object, bool apply);
