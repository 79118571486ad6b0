#pragma once
// The working records of one unload run: one candidate per loaded object, and the map from
// instance ID to candidate index that holds only the candidates not yet marked when it is built.
// Both live in the run's frame and are freed at its end. Main thread.
#include <cstdint>
#include <optional>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"

class Object;

/// One loaded object of the run.
struct UnloadCandidate
{
    Object* object;
    /// Runtime type index of the object's class.
    uint32_t classIndex : 29;
    /// Reached, or a root.
    uint32_t marked : 1;
    /// The object belongs to a serialized file.
    uint32_t persistent : 1;
    /// The hide flags hold the do-not-unload flag.
    uint32_t keep : 1;
};

using UnloadCandidateList = dynamic_array<UnloadCandidate>;
/// Candidate indices: the root list and the marker's work stack.
using UnloadIndexList = dynamic_array<uint32_t>;

/// The instance-ID map's kind of map (Jenkins hash; from the home bucket h: h + 1, h + 3, h + 6
/// ...), keys -1 empty. Sized once, so that twice the candidate count stays below half the
/// buckets; never grows. Label TempAlloc.
class UnloadCandidateMap
{
public:
    UnloadCandidateMap() = default;
    UnloadCandidateMap(const UnloadCandidateMap&) = delete;
    UnloadCandidateMap& operator=(const UnloadCandidateMap&) = delete;

    /// Holds every unmarked candidate of the list, by instance ID; the list must not move or
    /// change size while the map is used.
    void Build(const UnloadCandidateList& candidates);
    /// The candidate index of the ID; -1 when the map does not hold it.
    int64_t Find(int32_t instanceID) const;
    uint32_t GetBucketCount() const { return m_Map ? m_Map->GetBucketCount() : 0; }

private:
    using CandidateMap = OpenAddressingMap<Int32MapKeyTraits, const UnloadCandidate>;

    std::optional<CandidateMap> m_Map;
    const UnloadCandidate* m_First = nullptr;
};
