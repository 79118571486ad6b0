#pragma once
// The node of a playable graph: weighted input and output ports, a local clock, a play state and
// an optional managed behaviour. The base is complete (a script playable is a plain Playable of
// kind 3); animation and audio playables derive from it and replace some of its virtual
// operations, which therefore keep their order. Not an engine object: allocated under the label
// Director, linked into one graph, named from scripts by its PlayableHandle. Main thread, except
// that a job-safe graph's prepare pass runs the clock and notification steps on a worker.
#include <cstdint>
#include <limits>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"
#include "Runtime/Playables/Graph/PlayableListLink.h"
#include "Runtime/Playables/Graph/PortArrays.h"

class AnimatedFieldCurveListInterface;
class Object;
struct FrameData;
struct PlayableBehaviourMethods;
struct PlayableFrameInfo;
struct PlayableTraversalContext;
class PlayableGraph;

/// Kind codes shared with the outputs: an output takes playables of its own kind or of kind 3.
enum PlayableKind : int32_t
{
    kPlayableKindAnimation = 0,
    kPlayableKindAudio = 1,
    kPlayableKindScript = 3,
};

/// What the clock does at the duration.
enum PlayableExtrapolation : int32_t
{
    kExtrapolationClamp = 0,
    kExtrapolationWrap = 1,
    kExtrapolationHold = 2,
};

/// Trait bits a derived class sets to keep scripts from changing it.
enum PlayableTraits : int32_t
{
    kPlayableTraitInputsFixed = 1,
    kPlayableTraitWeightsFixed = 2,
    kPlayableTraitNotDestroyable = 4,
};

class Playable
{
public:
    explicit Playable(int32_t kind);
    /// Binds a new object of the behaviour class, made without running a constructor.
    Playable(ScriptingClassPtr behaviourClass, int32_t kind);
    /// Binds an existing behaviour object (none when null).
    Playable(ScriptingObjectPtr behaviour, int32_t kind);
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // The virtual operations, in the order derived classes rely on.
    virtual ~Playable();
    virtual bool IsJobSafe() const;
    /// False (nothing changed) for a negative count; the bindings raise the managed error.
    virtual bool SetInputCount(int32_t count);
    virtual bool SetOutputCount(int32_t count);
    virtual void SetInputWeight(int32_t index, float weight);
    virtual float GetInputWeight(int32_t index) const;
    virtual void PrepareFrame(const PlayableTraversalContext& context);
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_LocalTime; }
    virtual void SetPlayState(int32_t state) { m_PlayState = state; }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void BroadcastToInputs(int32_t message, void* argument);
    virtual void ProcessFrame(int32_t outputValue, const FrameData& frameData, void* outputPointer);
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const { return GetScriptClass() == klass; }
    virtual void OnPauseChanged(bool paused) { (void)paused; }
    virtual void OnPlayStateChanged(int32_t state) { (void)state; }
    virtual void ReleaseScriptInstance();
    virtual void AdvanceLocalTime(double delta);
    virtual bool ConnectInput(Playable* source, int32_t port);
    virtual bool ConnectOutput(Playable* destination, int32_t port);
    virtual void DisconnectInput(int32_t index);
    virtual void DisconnectOutput(int32_t index);

    /// The handle, taking a slot on first use.
    PlayableHandle Handle();
    /// The slot, or null while no handle was taken.
    HandleSlot* GetHandleSlot() const { return m_HandleSlot; }

    int32_t GetKind() const { return m_Kind; }
    /// The object as its kind's own class sees it, set by that class's constructor; null for a
    /// playable of the kind that is not of that class. The kind's family reaches its objects
    /// through it on every frame's walks, where a type query would cost more than the walk.
    void* GetKindObject() const { return m_KindObject; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    const PortArrays& GetPorts() const { return *m_Ports; }
    int32_t GetInputCount() const { return int32_t(m_Ports->m_Inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(m_Ports->m_Outputs.size()); }
    /// The playable on a port, null when unconnected or out of range (a negative index is out of
    /// range). Inline: the animation walks ask it for every input of every tree each frame.
    Playable* GetInput(int32_t index) const
    {
        return uint64_t(int64_t(index)) < uint64_t(m_Ports->m_Inputs.size()) ? m_Ports->m_Inputs[size_t(index)].m_Playable
                                                                              : nullptr;
    }
    Playable* GetOutput(int32_t index) const;
    float GetOutputWeight(int32_t index) const;
    /// The first input referring to `playable`, or -1.
    int32_t FindInputIndex(const Playable* playable) const;
    /// Drops every port without touching peers: the graph disconnects first.
    void ResetPorts();

    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    int32_t GetExtrapolation() const { return m_Extrapolation; }
    void SetExtrapolation(int32_t mode) { m_Extrapolation = mode; }
    bool GetPropagateSetTime() const { return (m_Flags & kFlagPropagateSetTime) != 0; }
    void SetPropagateSetTime(bool propagate);
    bool IsDone() const { return (m_Flags & kFlagDone) != 0; }
    void SetDone(bool done);
    double GetNormalizedTime() const;
    void SetNormalizedTime(double fraction) { m_LocalTime = fraction * m_Duration; }
    int32_t GetLastNotifiedPlayState() const { return m_LastNotifiedPlayState; }
    uint64_t GetLastPreparedFrame() const { return m_LastPreparedFrame; }
    uint8_t GetTimeFlags() const { return m_TimeFlags; }
    /// True from SetTime until the next AdvanceLocalTime.
    bool IsTimeSetExplicitly() const { return (m_Flags & kFlagTimeSetExplicitly) != 0; }

    int32_t GetTraits() const { return m_Traits; }
    bool CanChangeInputs() const { return (m_Traits & kPlayableTraitInputsFixed) == 0; }
    bool CanSetWeights() const { return (m_Traits & kPlayableTraitWeightsFixed) == 0; }
    bool CanDestroy() const { return (m_Traits & kPlayableTraitNotDestroyable) == 0; }

    bool IsDestroyed() const { return (m_Flags & kFlagDestroyed) != 0; }
    /// Set by the object a playable animates while that object is culled completely: the frame's
    /// update then leaves the playable out.
    bool IsCulled() const { return m_Culled; }
    void SetCulled(bool culled) { m_Culled = culled; }
    bool IsGraphStartDelivered() const { return (m_Flags & kFlagGraphStartDelivered) != 0; }
    bool IsGraphStopDelivered() const { return (m_Flags & kFlagGraphStopDelivered) != 0; }
    bool HaveConnectionsChanged() const { return (m_Flags & kFlagConnectionsChanged) != 0; }
    /// Returns and clears the connections-changed flag.
    bool TakeConnectionsChanged();

    /// 0 not looked up, negative no behaviour methods, positive a method-table code.
    int16_t GetBehaviourMethodCode() const { return m_BehaviourMethodCode; }
    /// The managed behaviour object, or null.
    ScriptingObjectPtr GetScriptInstance() const;
    /// Binds `behaviour` in place of the current one; a behaviour with callbacks hears
    /// OnPlayableCreate and takes the graph off the workers. Null unbinds.
    void SetScriptInstance(ScriptingObjectPtr behaviour);
    /// Drops the fields an earlier clip drove, then has the animation module bind `clip`'s curves
    /// to the behaviour's fields; without a clip or a behaviour nothing is bound. Each prepare pass
    /// then writes them at the playable's time.
    void SetAnimatedProperties(Object* clip);
    const AnimatedFieldCurveListInterface* GetAnimatedProperties() const { return m_AnimatedProperties; }

    // Steps of the graph's passes.
    void UpdatePlayState(const PlayableTraversalContext& context);
    void NotifyGraphStart();
    void NotifyGraphStop();
    void NotifyDestroy();
    void BuildFrameInfo(const FrameData& frameData, PlayableFrameInfo& info) const;
    /// Records the prepare visit of a frame; false when the frame was already visited.
    bool MarkPrepared(uint64_t frameID);
    /// Flags the playable as destroyed (the graph disconnects and queues it).
    void MarkDestroyed() { m_Flags |= kFlagDestroyed; }
    /// Queues this playable's destruction in its graph.
    void DestroySelf();

protected:
    void SetTraits(int32_t traits) { m_Traits = traits; }
    void SetKindObject(void* object) { m_KindObject = object; }
    void MarkConnectionsChanged();
    /// The clock rule of modes other than hold.
    double GetExtrapolatedTime(double time);
    /// The behaviour's callback table, its class looked up first when that was not done yet.
    const PlayableBehaviourMethods& BehaviourMethods();

private:
    friend class PlayableGraph;

    void BindBehaviour(ScriptingObjectPtr behaviour);
    void ReleaseAnimatedProperties();

    enum Flags : uint8_t
    {
        kFlagDestroyed = 1,
        kFlagTimeSetExplicitly = 2,
        kFlagPropagateSetTime = 4,
        kFlagGraphStartDelivered = 8,
        kFlagGraphStopDelivered = 16,
        kFlagDone = 32,
        kFlagClockMoved = 64,
        kFlagConnectionsChanged = 128,
    };
    enum TimeFlags : uint8_t
    {
        kTimeFlagWrapped = 1,
        kTimeFlagStoppedAtDuration = 2,
    };

    PlayableListLink m_GraphLink{this};
    PortArrays* m_Ports = nullptr;
    uint64_t m_LastPreparedFrame = ~uint64_t(0);
    double m_LocalTime = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = std::numeric_limits<double>::max();
    double m_Speed = 1.0;
    int32_t m_PlayState = 1;
    int32_t m_LastNotifiedPlayState = -1;
    int32_t m_Kind;
    HandleSlot* m_HandleSlot = nullptr;
    int16_t m_BehaviourMethodCode = 0;
    ScriptingGCHandleRecord m_Behaviour{};
    int32_t m_Traits = 0;
    PlayableGraph* m_Graph = nullptr;
    AnimatedFieldCurveListInterface* m_AnimatedProperties = nullptr;
    uint8_t m_Flags = kFlagConnectionsChanged;
    uint8_t m_TimeFlags = 0;
    bool m_Culled = false;
    int32_t m_Extrapolation = kExtrapolationHold;
    void* m_KindObject = nullptr;
};

/// Runs the destructor and frees the memory of a playable the graph no longer holds.
void DeletePlayable(Playable* playable);
