#pragma once
// The marking half of one unload run. The marker sees the run's candidates and candidate map,
// owns the work stack of reached objects still to be scanned, the reference remap transfer of the
// common scan and, when managed references are included, the managed liveness walk.
//
// Marking a candidate sets its bit and, unless its class is kept without a scan, pushes it onto a
// list: the root list while roots are found, the work stack afterwards. Scanning a candidate marks
// what it refers to (MarkObjectUsed), by its class's fast path or by the common scan. Hooks of the
// unload-roots callback list receive the marker and mark through MarkObjectUsed. Main thread.
#include <cstdint>

#include "Runtime/Player/Unloading/UnloadCandidates.h"

class Object;
class PPtrRemapTransfer;
class UnloadRemapFunctor;

class UnloadMarker
{
public:
    /// A marker over the run's structures; starts the managed walk when `includeManagedReferences`
    /// and the managed runtime can walk.
    UnloadMarker(UnloadCandidateList& candidates, const UnloadCandidateMap& map, bool includeManagedReferences);
    ~UnloadMarker();
    UnloadMarker(const UnloadMarker&) = delete;
    UnloadMarker& operator=(const UnloadMarker&) = delete;

    /// Sets the candidate's marked bit and pushes it onto `list` unless its class is never scanned.
    void Mark(uint32_t index, UnloadIndexList& list);
    /// Marks the candidate of the ID onto `list` when it is in the map and not marked yet.
    void MarkInstanceID(int32_t instanceID, UnloadIndexList& list);
    /// Marks the candidate of the ID onto the work stack (what MarkObjectUsed does).
    void MarkInstanceID(int32_t instanceID) { MarkInstanceID(instanceID, m_WorkStack); }

    /// Reserves the work stack for the candidate count.
    void ReserveWorkStack();
    /// Marks everything reachable: each root from the last to the first, the work stack drained
    /// after each (last in, first out), and once more at the end.
    void ScanFromRoots(const UnloadIndexList& roots);
    /// Marks the references of one candidate.
    void ScanObject(uint32_t index);

    /// Whether this run follows managed references (asked for, and a walk is running).
    bool IncludesManagedReferences() const { return m_ManagedWalk != nullptr; }
    /// Adds what managed static fields reach to the walk.
    void AddManagedStatics();
    /// Finishes the managed walk (its last reports mark objects).
    void EndManagedWalk();
    /// Frees the work stack and the transfer.
    void Release();

private:
    void ScanCommon(Object& object);
    void ScanScriptComponent(Object& object, bool persistent);
    void DrainWorkStack();

    UnloadCandidateList& m_Candidates;
    const UnloadCandidateMap& m_Map;
    UnloadIndexList m_WorkStack{kMemDynamicArray};
    PPtrRemapTransfer* m_Transfer = nullptr;
    UnloadRemapFunctor* m_Functor = nullptr;
    void* m_ManagedWalk = nullptr;
};
