#pragma once
// One frame's update jobs of a top-level particle system and of every system its sub-emitter
// lists reach: a parent writes new particles into its sub-emitters' stores while it updates, so
// each sub-emitter's job runs after its parent's. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class JobBatchDispatcher;
class ParticleSystem;
struct JobFence;

struct ParticleSubEmitterGroupEntry
{
    /// Null when the system was met again deeper down: it is updated there, after that parent.
    ParticleSystem* system = nullptr;
    /// The parent's update fence; null for the group's root.
    const JobFence* dependency = nullptr;
    int32_t depth = 0;
    /// The entry of the parent whose list named it (-1: the system the collection started at,
    /// when that has no entry), and the system as met, kept when `system` gives way: the chain
    /// of parents an entry's update must not emit back into.
    int32_t parent = -1;
    ParticleSystem* met = nullptr;
};

/// Appends the systems the switched-on sub-emitter list of `system` names, depth first in list
/// order, each after its parent. A system met more than once keeps only its deepest entry (the
/// first one at equal depth), so that it is updated once, after its deepest parent. A system
/// already on the path from the root (a loop in the lists, reported) is not followed again.
/// `systemEntry` is the index of `system`'s own entry in `group`, -1 when it has none.
void CollectSubEmitterTree(ParticleSystem& system, dynamic_array<ParticleSubEmitterGroupEntry>& group, int32_t depth,
    int32_t systemEntry = -1);
/// The systems on the way from `root` (the system the collection started at) down to entry
/// `index`, into `chain` (emptied first): what that entry's update must not emit into.
void GetSubEmitterChain(const dynamic_array<ParticleSubEmitterGroupEntry>& group, size_t index, ParticleSystem& root,
    dynamic_array<ParticleSystem*>& chain);

/// `root`'s group collected (into `group`, emptied first) and one update job batched on `dispatcher` per system of it for this
/// frame's delta times, each with its prepared context: every sub-emitter stops its own emission (stop time `time`) and, on an active GameObject,
/// is woken and updated; a sub-emitter whose job was already scheduled on its own this frame is
/// a misuse that is reported and waited for. A sub-emitter is emitted into only by the parent it
/// is updated after and the systems above that parent: another parent that lists it (whose job
/// would run beside that one) is refused it, reported once. A sub-emitter left without a job is
/// given its parent's fence to wait on. Systems with triggers or world collisions append
/// themselves to `mustFinish`.
void ScheduleParticleUpdateJobs(ParticleSystem& root, dynamic_array<ParticleSubEmitterGroupEntry>& group,
    dynamic_array<ParticleSystem*>& mustFinish, JobBatchDispatcher& dispatcher,
    double time, float deltaTime, float unscaledDeltaTime);
