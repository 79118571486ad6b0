#pragma once
// The director component (class 320): plays one graph built from a playable asset, binds the
// graph's outputs to scene objects and keeps the values of the asset's exposed references. Its
// stored form is version 3; versions 1 and 2 are converted when read. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Playables/Assets/ExposedReferenceTable.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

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
    /// Takes the initial time and state as the current ones, then the behaviour's step.
    void ApplyLoadedState(int32_t mode) override;
    /// The late-update list, whose hook checks for the end of play.
    void AddToManager() override;
    void RemoveFromManager() override;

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
    void SetPlayableAsset(int32_t instanceID) { m_PlayableAsset.m_InstanceID = instanceID; }
    int32_t GetInitialState() const { return m_InitialState; }
    void SetInitialState(int32_t state) { m_InitialState = state; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    int32_t GetDirectorUpdateMode() const { return m_DirectorUpdateMode; }
    void SetDirectorUpdateMode(int32_t mode) { m_DirectorUpdateMode = mode; }
    double GetInitialTime() const { return m_InitialTime; }
    void SetInitialTime(double time) { m_InitialTime = time; }
    double GetCurrentTime() const { return m_CurrentTime; }
    int32_t GetCurrentState() const { return m_CurrentState; }
    PlayableGraphHandle GetGraph() const { return m_Graph; }
    PlayableHandle GetRootPlayable() const { return m_RootPlayable; }

    ExposedReferenceTable& GetExposedReferences() { return m_ExposedReferences; }
    const ExposedReferenceTable& GetExposedReferences() const { return m_ExposedReferences; }

    /// Registers class 320 with its factory; the director module's registration calls it. Main
    /// thread, start-up.
    static void RegisterClass();

private:
    template<class TransferFunction>
    void TransferExposedReferences(TransferFunction& transfer);
    template<class TransferFunction>
    void ConvertOlderVersions(TransferFunction& transfer);
    /// Drops what a broken read may have half filled and says which field broke off.
    void RefuseTruncatedData(const char* field);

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
};
