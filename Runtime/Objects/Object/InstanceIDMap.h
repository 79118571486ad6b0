#pragma once
// The one process-wide map from instance ID to object: an OpenAddressingMap with integer keys
// (-1 empty, -2 deleted), Jenkins-hashed, made with 131072 buckets so that loading scenes does not
// rebuild it.
//
// Thread safety. Every change (insert, erase, the rebuilds they trigger) is made under the
// registry lock, from any thread; loading threads register objects that way. Other threads read
// only under the lock. The main thread reads without the lock (ResolveInstanceID, PPtr
// dereference, the enumerations). Three things keep such a read sound while another thread inserts:
// buckets are atomic and written value-first, so a key the reader sees has its value; the live
// count the find tests first is one counter that a rebuild leaves as it is, so a map with live
// entries never looks empty; and a rebuild never frees the array it replaces but keeps it
// retired, so a reader still probing the old array reads live memory (it simply misses what was
// inserted meanwhile, as it would have an instant earlier). Retired arrays are freed at a safe
// point: whenever the main thread itself changes the map under the lock (it is then not inside a
// lock-free read), on ReclaimRetiredInstanceIDMapBuckets, and when the map is destroyed.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/Object/OpenAddressingMap.h"

class Object;

using InstanceIDMap = OpenAddressingMap<Int32MapKeyTraits, Object>;
using InstanceIDMapPosition = const InstanceIDMap::Bucket*;

/// How many keys ahead a loop over known instance IDs prefetches their buckets.
constexpr size_t kInstanceIDPrefetchDistance = 16;

/// The bucket count the map is created with.
constexpr uint32_t kInitialInstanceIDMapBucketCount = 131072;

/// The process-wide map; null before CreateObjectRegistry and after DestroyObjectRegistry.
InstanceIDMap* GetInstanceIDMap();
/// Allocates the map (header under BaseObject, buckets under STL) and publishes it.
void CreateInstanceIDMap();
/// Frees the map and clears the global.
void DestroyInstanceIDMap();

/// The map's find: the bucket of the ID, or null (the end position).
InstanceIDMapPosition FindInstanceID(const InstanceIDMap& map, int32_t id);
/// Inserts under the lock the caller holds; the main thread reclaims retired arrays first.
bool InsertInstanceIDLocked(InstanceIDMap& map, int32_t id, Object* object);
/// Grows the map once for `additional` insertions to come, under the lock the caller holds; the
/// main thread reclaims retired arrays first.
void ReserveInstanceIDsLocked(InstanceIDMap& map, uint32_t additional);
/// Erases under the lock the caller holds; the main thread reclaims retired arrays first. Every
/// erase of the process-wide map goes through here.
void EraseInstanceIDLocked(InstanceIDMap& map, InstanceIDMapPosition position);
/// How many entries were erased from the process-wide map so far, one more for each map destroyed.
/// An insert never replaces an entry, so an object found registered under an ID is still the
/// object of that ID, and alive, while this count has not moved. Any thread. Inline: every material
/// property write compares it.
extern std::atomic<uint64_t> g_InstanceIDMapEraseCount;
inline uint64_t GetInstanceIDMapEraseCount() { return g_InstanceIDMapEraseCount.load(std::memory_order_acquire); }
/// Frees retired bucket arrays. Main thread, holding the registry lock.
void ReclaimRetiredInstanceIDMapBuckets();
