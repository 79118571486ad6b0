#pragma once
// The work list of the Animators' frame update: one entry per Animator, naming its Transform, the
// change systems its writes must reach, and the playables that feed it through the outputs of
// every graph that targets it. Entries live for one run of the update driver only and hold
// handles, not playables, so a playable destroyed during the run reads as gone.
#include <cstdint>

#include "Runtime/Animation/AnimationPlayables/AnimationClipEventRange.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

class Animator;
class AnimationPlayable;
class PlayableOutput;

/// One output's contribution: its weight and the playable that feeds the Animator through it.
struct AnimatorJobInput
{
    float weight = 1.0f;
    PlayableHandle playable;
};

struct AnimatorJob
{
    TransformHandle transform{nullptr, 0};
    /// The systems interested in physics-step animation (0x40) for an Animator that updates in
    /// the physics step, else 0: what its Transform writes flag besides the pose kinds.
    uint64_t changeSystemMask = 0;
    Animator* animator = nullptr;
    /// Made and freed on the thread that runs the update (the jobs only read it): its frame
    /// memory takes no lock, where the job memory's lock is contended by the running waves.
    dynamic_array<AnimatorJobInput> inputs{kMemTempAlloc};
    /// Filled by the state-machine job with the event ranges its playables passed this frame.
    dynamic_array<AnimationClipEventRange> events{kMemTempJobAlloc};

    /// The Animator's internal controller playable always goes first, so that its layers are the
    /// base every other source blends over; any other input keeps the order its output was met in.
    void AddInput(const PlayableHandle& playable, float weight);
};

/// Its fields are two arrays and plain values: a list of entries grows by moving bytes.
template<>
struct IsByteRelocatable<AnimatorJob> : std::true_type
{
};

/// The change systems of physics-step animation for an Animator of `updateMode`: those registered
/// for kAnimatedWithPhysics in mode 1 (0 without a change dispatch), 0 in every other mode.
uint64_t AnimatorChangeSystemMask(int32_t updateMode);

/// The playable an output hands its target: the source, or, looking through playables that are
/// no animation playables (they pass their input of the same port through), the first animation
/// playable at the output's port. Null when the chain breaks (missing input, port out of range).
Playable* ResolveAnimatorInput(const PlayableOutput& output);

/// Write batches: the entries that write one transform hierarchy form one batch, so that no two
/// write jobs touch one hierarchy. `order` holds entry indices grouped by hierarchy (entries of one
/// hierarchy in list order); batch b is order[starts[b]] to order[starts[b + 1] - 1].
struct AnimatorWriteBatches
{
    dynamic_array<uint32_t> order{kMemTempAlloc};
    dynamic_array<uint32_t> starts{kMemTempAlloc};

    /// The batches of the entries whose `include` flag is set (all of them when null).
    void Build(const dynamic_array<AnimatorJob>& jobs, const uint8_t* include);
    uint32_t BatchCount() const { return starts.empty() ? 0 : uint32_t(starts.size() - 1); }
};
