#pragma once
// The sink of a graph: one source playable (optionally one of its input ports), a weight, a user
// data object and a reference object. In the prepare pass every output walks its source tree; in
// the process pass it hands the graph its processing jobs, each a function and a phase. Kinds
// derive from it (animation 0, audio 1, script 3) and keep the order of its virtual operations.
// Not an engine object: allocated under the label Director, named by its PlayableOutputHandle.
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"
#include "Runtime/Playables/Graph/PlayableListLink.h"

struct FrameData;

class PlayableOutput
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph& graph);
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // The virtual operations, in the order the kinds rely on.
    virtual ~PlayableOutput();
    virtual void OnReleaseBeforeDestroy() {}
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const { return GetScriptClass() == klass; }
    virtual int32_t GetKind() const = 0;
    virtual void CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs) = 0;
    /// Null clears the source; a playable of another kind (neither this kind nor 3) is refused.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnObjectDestroyed(void* object) { (void)object; }
    virtual void SetSourceInputPort(int32_t port) { m_SourceInputPort = port; }
    virtual void OnChangesApplied() = 0;
    virtual void OnPrepareFrame(const FrameData& frameData) { (void)frameData; }

    PlayableOutputHandle Handle();
    PlayableGraph& GetGraph() const { return *m_Graph; }
    PlayableListLink& GetGraphLink() { return m_GraphLink; }

    /// The source while its handle is valid and it is not flagged destroyed.
    Playable* GetSourcePlayable() const;
    /// The owner of a valid source handle, flagged or not.
    Playable* GetSourcePlayableObject() const;
    PlayableHandle GetSourceHandle() const { return m_Source; }
    int32_t GetSourceInputPort() const { return m_SourceInputPort; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int32_t GetReferenceObject() const { return m_ReferenceObject; }
    void SetReferenceObject(int32_t instanceID) { m_ReferenceObject = instanceID; }
    void* GetReferenceTarget() const { return m_ReferenceTarget; }
    void SetReferenceTarget(void* target);
    bool HasChanged() const { return m_Changed; }
    bool HasUserData() const { return m_UserData.HasHandle(); }
    ScriptingObjectPtr GetUserData() const;
    void SetUserData(ScriptingObjectPtr object);
    /// True without a valid source; else the source's done flag.
    bool IsDone() const;

    // Steps of the graph's passes.
    void PrepareFrame(const FrameData& frameData);
    void ApplyPendingChanges();
    void DropDeadSource();
    void ReleaseBeforeDestroy();

protected:
    void MarkChanged() { m_Changed = true; }

private:
    PlayableListLink m_GraphLink{this};
    HandleSlot* m_HandleSlot = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source = kNullPlayableHandle;
    float m_Weight = 1.0f;
    void* m_ReferenceTarget = nullptr;
    uint32_t m_NameHash;
    int32_t m_SourceInputPort = -1;
    int32_t m_ReferenceObject = 0;
    ScriptingGCHandleRecord m_UserData{};
    bool m_Changed = false;
};

/// Allocates an output of class T under the label Director, constructs it with the name hash, the
/// graph and `args`, and appends it to the graph's outputs.
template<typename T, typename... Args>
T* CreatePlayableOutput(PlayableGraph& graph, uint32_t nameHash, Args&&... args)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemDirector);
    T* output = new (block) T(nameHash, graph, std::forward<Args>(args)...);
    graph.AddOutput(*output);
    return output;
}
/// Runs the destructor and frees the memory of an output the graph no longer holds.
void DeletePlayableOutput(PlayableOutput* output);
