#pragma once
// The director component (class 320): plays one graph built from a playable asset, binds the
// graph's outputs to scene objects and keeps the values of the asset's exposed references. Its
// stored form is version 3; versions 1 and 2 are converted when read. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Playables/Assets/ExposedReferenceTable.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

class PlayableGraph;

/// One scene binding: the reference object of a graph output and the scene object bound to it
/// (instance IDs, 0 for none).
struct DirectorGenericBinding
{
    ObjectReference key;
    ObjectReference value;

    static const char* GetTypeString() { return "DirectorGenericBinding"; }
    static constexpr size_t kTransferMinimumBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(key, "key");
        transfer.Transfer(value, "value");
    }
};

class PlayableDirector : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(PlayableDirector, Behaviour)

public:
    enum PlayState : int32_t
    {
        kPaused = 0,
        kPlaying = 1,
    };
    /// Handed unchanged to the root playable; other stored values are kept as they are.
    enum WrapMode : int32_t
    {
        kWrapClamp = 0,
        kWrapLoop = 1,
        kWrapFinish = 2,
    };
    /// Becomes the graph's update mode; other stored values are kept as they are.
    enum UpdateMode : int32_t
    {
        kUpdateDSPClock = 0,
        kUpdateGameTime = 1,
        kUpdateUnscaledGameTime = 2,
        kUpdateManual = 3,
    };

    /// No asset, initial and current state playing, wrap mode finish, game time, times 0.
    PlayableDirector(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayableDirector() override;

    /// The behaviour's fields, "m_PlayableAsset", "m_InitialState", "m_WrapMode",
    /// "m_DirectorUpdateMode", "m_InitialTime", "m_SceneBindings" and "m_ExposedReferences"
    /// (version 3). Every transfer leaves the references sorted by id; a read whose data broke off
    /// reports "PlayableDirector data is truncated" with the field and keeps none of the tables.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The component check, then drops an asset that resolves to something other than a playable
    /// asset; an asset that does not resolve stays.
    void CheckConsistency() override;
    /// Takes the initial time and state as the current ones, then the behaviour's step (a current
    /// state of playing then starts playback).
    void ApplyLoadedState(int32_t mode) override;
    /// The late-update list, whose hook checks for the end of play; a director meant to play
    /// builds its graph and plays it.
    void AddToManager() override;
    /// Leaves the late-update list; a disabled director keeps its graph stopped, with its time and
    /// playing state saved.
    void RemoveFromManager() override;
    /// An ordinary deactivation saves time and playing state, one on the way to destruction takes
    /// the initial ones; either way the graph goes.
    void Deactivate(int32_t deactivationMode) override;
    void ReleaseBeforeDestroy() override;
    void LateUpdate() override { HandleEndOfPlay(); }

    /// Builds a new graph from the asset (an existing one goes first), with the director as its
    /// resolver, the asset's playable as root at the current time, the outputs bound and, when
    /// the asset made none, a script output "root" fed by the root. An asset that gives no
    /// playable leaves no graph and reports it.
    void InstantiateGraph();
    /// Lets go of the animation and audio outputs' targets and destroys the graph.
    void ClearGraph();
    /// Points every output whose reference object has a scene binding at the bound object.
    void BindOutputs();
    /// The Animator bound to the key: the bound Animator, or the first of a bound GameObject's.
    Object* ResolveAnimatorBinding(int32_t keyID) const;

    void Play();
    void Pause();
    void Resume();
    /// Back to the initial time and state, without a graph.
    void Stop();
    /// Evaluates the graph at once at delta 0, building it (and playing) first when there is none.
    void Evaluate();
    /// Builds the graph when needed and has it evaluated later in the frame; nothing is started.
    void DeferredEvaluate();
    /// With wrap mode finish, a playing graph whose root is done goes and the initial time and
    /// state come back.
    void HandleEndOfPlay();

    double GetTime() const;
    void SetTime(double time);
    /// 1 only while a graph plays that is scheduled, in its manager, and not done.
    int32_t GetState() const;
    /// The asset's duration; 0 without an asset or when it cannot tell.
    double GetDuration() const;

    /// Binds the key's output to the value (0 for null): the first entry of the key is replaced,
    /// else one is appended. A null key changes nothing; entries are never removed.
    void SetSceneBinding(Object* key, Object* value);
    /// The value of the first entry of the key, resolved (null when it cannot be had); null for a
    /// null key or a key with no entry.
    Object* FindSceneBinding(Object* key) const;
    /// Whether an entry has the key, whatever its value.
    bool HasSceneBinding(Object* key) const;
    const dynamic_array<DirectorGenericBinding>& GetSceneBindings() const { return m_SceneBindings; }

    int32_t GetPlayableAsset() const { return m_PlayableAsset.m_InstanceID; }
    /// The graph of the previous asset goes; the next one is built when the director next plays.
    void SetPlayableAsset(int32_t instanceID);
    int32_t GetInitialState() const { return m_InitialState; }
    void SetInitialState(int32_t state) { m_InitialState = state; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    /// Handed to the root playable too.
    void SetWrapMode(int32_t mode);
    int32_t GetDirectorUpdateMode() const { return m_DirectorUpdateMode; }
    /// A graph keeps its update mode until it is rebuilt.
    void SetDirectorUpdateMode(int32_t mode) { m_DirectorUpdateMode = mode; }
    double GetInitialTime() const { return m_InitialTime; }
    /// The current time too; the graph is not touched.
    void SetInitialTime(double time)
    {
        m_InitialTime = time;
        m_CurrentTime = time;
    }
    double GetCurrentTime() const { return m_CurrentTime; }
    int32_t GetCurrentState() const { return m_CurrentState; }
    PlayableGraphHandle GetGraph() const { return m_Graph; }
    PlayableHandle GetRootPlayable() const { return m_RootPlayable; }

    ExposedReferenceTable& GetExposedReferences() { return m_ExposedReferences; }
    const ExposedReferenceTable& GetExposedReferences() const { return m_ExposedReferences; }

    /// Registers class 320 with its factory; the director module's registration calls it. Main
    /// thread, start-up.
    static void RegisterClass();
    /// The class's handler of "OnDidDeleteMotion", which bound Animators forward: the graph goes.
    static void InitializeClass();

private:
    template<class TransferFunction>
    void TransferExposedReferences(TransferFunction& transfer);
    template<class TransferFunction>
    void ConvertOlderVersions(TransferFunction& transfer);
    /// Drops what a broken read may have half filled and says which field broke off.
    void RefuseTruncatedData(const char* field);
    PlayableHandle CreateRootPlayable(PlayableGraph& graph, double& duration);
    bool IsActiveAndEnabled() const;
    bool IsGameObjectActive() const;
    bool AssetResolves() const;
    /// The value of the key's first scene binding, resolved; null without one.
    Object* FindBindingValue(int32_t keyID) const;
    /// Keeps the root's time and the graph's playing flag as the current ones.
    void SaveGraphState();

    ObjectReference m_PlayableAsset;
    int32_t m_InitialState = kPlaying;
    int32_t m_WrapMode = kWrapFinish;
    int32_t m_DirectorUpdateMode = kUpdateGameTime;
    dynamic_array<DirectorGenericBinding> m_SceneBindings{kMemDynamicArray};
    double m_InitialTime = 0.0;
    double m_CurrentTime = 0.0;
    int32_t m_CurrentState = kPlaying;
    PlayableGraphHandle m_Graph = kNullPlayableGraphHandle;
    PlayableHandle m_RootPlayable = kNullPlayableHandle;
    ExposedReferenceTable m_ExposedReferences;
    BehaviourListNode m_LateUpdateNode{this};
    ObjectLinkList m_BoundAnimators{this, kMemDirector};
};
