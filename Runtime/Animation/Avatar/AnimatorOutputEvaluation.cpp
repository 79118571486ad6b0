/*
 * Runs a list of playable outputs through one shared walk, EvaluateAnimatorOutputs, which each
 * pass steers with its own four hooks and evaluation method. For each live output the walk
 * prepares the playable, clears the target, evaluates into it, fills in defaults and, when
 * blending, mixes the target into the final result. The final result is a view over the Animator's
 * own buffers, so nothing is copied back afterwards. The two passes split the values between them
 * through complementary masks, and the root-motion pass goes on to derive velocities and deltas
 * from what the walk left.
 */
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"

#include <new>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Values/ValueArrayBlending.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The passes' own blocks, carved from chunks of "TempJobAlloc" that all go when the pass ends: a
// pass takes one chunk where it would otherwise take a block per record, which matters with
// hundreds of Animators' jobs allocating at once. With `InlineBytes`, the first chunk is the
// allocator's own (on the pass's stack) and "TempJobAlloc" is asked only once it is full.
template<size_t InlineBytes = 0>
class TempJobBlobAllocator final : public BlobAllocator
{
public:
    TempJobBlobAllocator()
    {
        // The chunk header lives in the inline bytes too, so used starts behind it. With 8-byte
        // pointers the header takes 32 bytes, which leaves 992 of 1024 for blocks.
        if constexpr (InlineBytes != 0)
            m_Chunk = new (m_Inline) Chunk{nullptr, sizeof(Chunk), InlineBytes};
    }
    ~TempJobBlobAllocator()
    {
        // New chunks are pushed at the front, so the inline chunk is the last of the list and ends
        // the loop; it is stack memory and must not reach FreeMemory. Without inline bytes the
        // list ends in null.
        while (m_Chunk != nullptr && static_cast<void*>(m_Chunk) != static_cast<void*>(m_Inline))
        {
            Chunk* next = m_Chunk->next;
            FreeMemory(m_Chunk, kMemTempJobAlloc);
            m_Chunk = next;
        }
    }
    // A copy would free the same chunks twice, and its m_Chunk could point into the other object's
    // m_Inline.
    TempJobBlobAllocator(const TempJobBlobAllocator&) = delete;
    TempJobBlobAllocator& operator=(const TempJobBlobAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override
    {
        if (alignment < 16)
            alignment = 16;
        if (m_Chunk != nullptr)
            if (void* block = Carve(size, alignment))
                return block;
        // Header, size and a full alignment of slack guarantee that the Carve at the end fits. A
        // block of 20000 bytes aligned to 16 needs 32 + 20000 + 16 = 20048, more than kChunkBytes,
        // and gets a chunk of that size.
        const size_t needed = sizeof(Chunk) + size + alignment;
        const size_t capacity = needed > kChunkBytes ? needed : kChunkBytes;
        void* memory = AllocateMemory(capacity, 16, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory);
        if (memory == nullptr)
            return nullptr;
        Chunk* chunk = static_cast<Chunk*>(memory);
        // Carve looks only at the front chunk, so space left over in the older ones is not used
        // again.
        chunk->next = m_Chunk;
        chunk->used = sizeof(Chunk);
        chunk->capacity = capacity;
        m_Chunk = chunk;
        return Carve(size, alignment);
    }
    /// Blocks go with their chunk.
    void Deallocate(void*) override {}

private:
    static constexpr size_t kChunkBytes = 16384;
    struct alignas(16) Chunk
    {
        Chunk* next;
        size_t used;
        size_t capacity;
    };

    void* Carve(size_t size, size_t alignment)
    {
        // Rounds used up to the next multiple of alignment, which must be a power of two: used 40
        // with alignment 16 gives 55 & ~15 = 48.
        const size_t start = (m_Chunk->used + alignment - 1) & ~(alignment - 1);
        // The start is tested first, so that the unsigned subtraction cannot wrap around.
        if (start > m_Chunk->capacity || size > m_Chunk->capacity - start)
            return nullptr;
        m_Chunk->used = start + size;
        return reinterpret_cast<char*>(m_Chunk) + start;
    }

    Chunk* m_Chunk = nullptr;
    // An array cannot have length zero, hence the single byte when there is no inline chunk.
    alignas(16) unsigned char m_Inline[InlineBytes != 0 ? InlineBytes : 1];
};

// A pass's value mask is a few bytes per value and made by every Animator every frame: on the
// stack, a frame at full weight asks "TempJobAlloc" for nothing, and the Animators' jobs do not
// meet on its lock. Larger layouts go on to a chunk.
constexpr size_t kPassMaskInlineBytes = 1024;
// The blocks of a pass's playables (a layer's pose so far, a clip's samples) are a few kilobytes
// for a rig of tens of bones: on the stack too, so that the crowd's jobs do not queue on the lock
// of "TempJobAlloc" for them. A larger rig's pass goes on to chunks.
constexpr size_t kPassScratchInlineBytes = 8192;

void WalkInputs(AnimatorOutputPlayable& playable, const AnimatorEvaluationSettings& settings)
{
    WalkFamilyPlayableInputs(playable, settings);
}

ValueTransformIndices RootIndices(const AnimatorEvaluationSettings& settings)
{
    return ValueTransformIndices{settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex};
}

const ValueArray& BlendBase(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context)
{
    // The walk points blendDefaults at the final values before each blend, so an output mixes over
    // what the earlier ones left. Without it, settings.defaultValues must be set.
    return context.blendDefaults != nullptr ? *context.blendDefaults : *settings.defaultValues;
}

// Values this pass covers that the playable did not write take the defaults.
void FillDefaults(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimatorNodeResult& target)
{
    ValueArrayMask& mask = *target.output->valueMask;
    // Traced on four values, with 1100 written by the playable and 1010 covered by the pass: the
    // inversion gives 0011, the pass mask cuts it to 0010, so only the third value takes its
    // default. The last inversion leaves 1101.
    ValueArrayMaskInvert(mask);
    ValueArrayMaskAnd(*context.mask, mask);
    if (settings.defaultValues != nullptr)
        ValueArrayCopyMasked(*settings.defaultValues, *target.output->values, mask);
    ValueArrayMaskInvert(mask);
}

bool CoversRootValues(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context)
{
    // When this is false the root-motion hooks neither clear the target's value mask nor fill in
    // defaults.
    return settings.rootTransform || context.evaluateGravityWeight;
}

void RootMotionOutputHook(AnimatorOutputPlayable& playable)
{
    if ((playable.GetFlags() & AnimatorOutputPlayable::kRootMotionHook) != 0)
        playable.PrepareRootMotion();
}

void RootMotionClear(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimatorNodeResult& target)
{
    // The same target serves one output after another, so the previous output's motion and its
    // hasRootMotion flag have to go before the next playable runs.
    AnimationNodeOutputClearRootMotion(*target.output);
    if (CoversRootValues(settings, context))
        ValueArrayMaskClear(*target.output->valueMask);
}

void RootMotionFinish(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimatorNodeResult& target)
{
    if (CoversRootValues(settings, context))
        FillDefaults(settings, context, target);
}

void RootMotionBlend(AnimatorNodeResult& final, const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context,
    const AnimatorNodeResult& target, float weight)
{
    AnimationNodeOutput& to = *final.output;
    const AnimationNodeOutput& from = *target.output;
    // An output that wrote no root motion is kept out of the root part by its flag, while the
    // human part is blended for every human Animator. Additive passes leave the whole record
    // alone.
    if (!context.additive && (settings.hasRootMotion || settings.isHuman) && !to.rootMotion.IsNull() && !from.rootMotion.IsNull())
        RootMotionOutputBlend(*to.rootMotion, *from.rootMotion, settings.hasRootMotion && from.hasRootMotion != 0,
            settings.isHuman, context.humanMask, weight);
    const ValueArray& base = BlendBase(settings, context);
    if (settings.rootTransform)
    {
        const ValueTransformIndices indices = RootIndices(settings);
        // Mask entries set by an earlier output are dropped first, so that this blend alone
        // decides them. The floats below are treated the same way.
        ValueArrayMaskClearTransform(indices.position, indices.quaternion, indices.scale, *to.valueMask);
        ValueArrayBlendTransform(indices, base, *from.values, *from.valueMask, weight, false, *to.values, *to.valueMask);
    }
    if (context.evaluateGravityWeight)
    {
        ValueArrayMaskClearFloats(*to.valueMask);
        // The weight comes last here, but before the additive flag in ValueArrayBlendTransform.
        ValueArrayBlendFloats(base, *from.values, *from.valueMask, false, *to.values, *to.valueMask, weight);
    }
}

// Empty because the walk calls each of the four hooks without testing for null.
void PoseOutputHook(AnimatorOutputPlayable&) {}

void PoseClear(const AnimatorEvaluationSettings& settings, const AnimatorPassContext&, AnimatorNodeResult& target)
{
    ValueArrayMaskClear(*target.output->valueMask);
    if (settings.isHuman)
        AnimationNodeOutputClearHuman(*target.output);
}

void PoseFinish(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimatorNodeResult& target)
{
    FillDefaults(settings, context, target);
}

void PoseBlend(AnimatorNodeResult& final, const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context,
    const AnimatorNodeResult& target, float weight)
{
    AnimationNodeOutput& to = *final.output;
    const AnimationNodeOutput& from = *target.output;
    if (settings.isHuman && from.hasHumanPose != 0 && !to.humanPose.IsNull() && !from.humanPose.IsNull())
    {
        // Flags gather over all outputs that bring a human pose; AnimatorEvaluatePoseOutputs later
        // reads bit 0 of the sum.
        final.flags |= target.flags;
        HumanPoseOverrideMasked(*to.humanPose, *from.humanPose, context.humanMask, weight);
        if (!to.humanPoseBase.IsNull() && !from.humanPoseBase.IsNull())
            HumanPoseOverrideMasked(*to.humanPoseBase, *from.humanPoseBase, context.humanMask, weight);
        to.hasHumanPose = 1;
    }
    ValueArrayBlend(BlendBase(settings, context), *from.values, *from.valueMask, context.additive, *to.values, *to.valueMask, weight);
}

// The Animator's output seen as a node result (the base pose left out when the layers move the
// mass centre).
AnimationNodeOutput NodeOutputOver(const AvatarOutput& output, const AvatarInput& input)
{
    // The node only borrows the Animator's buffers: writes through its pointers land in
    // AvatarOutput, and it must not be passed to DestroyAnimationNodeOutput. Its two flags are its
    // own and do not reach AvatarOutput.
    AnimationNodeOutput node;
    node.values.Set(output.values.Get());
    node.valueMask.Set(output.valueMask.Get());
    node.rootMotion.Set(output.rootMotion.Get());
    node.hasRootMotion = output.rootMotion.IsNull() ? 0 : 1;
    node.humanPose.Set(output.humanPose.Get());
    // PoseBlend tests this pointer for null, so leaving it out is enough to stop the base pose
    // from being blended.
    node.humanPoseBase.Set(input.layersAffectMassCenter != 0 ? nullptr : output.humanPoseBase.Get());
    node.hasHumanPose = output.humanPose.IsNull() ? 0 : 1;
    return node;
}

// The pass's value mask: the root transform's entries and the gravity weight, or all but those.
ValueArrayMask* CreatePassMask(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context, bool rootMotionPass,
    BlobAllocator& allocator)
{
    ValueArrayMask* mask = CreateLayoutValueArrayMask(settings, allocator);
    if (mask == nullptr)
        return nullptr;
    const uint8_t covered = rootMotionPass ? 1 : 0;
    // The fill and the covered value are opposites, so the root transform and gravity weight
    // belong to one pass and the remaining values to the other.
    ValueArrayMaskFill(*mask, rootMotionPass ? 0 : 1);
    ValueArrayMaskSetTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex, *mask, covered);
    if (settings.gravityWeightIndex != -1 && uint32_t(settings.gravityWeightIndex) < mask->m_Floats.size())
    {
        mask->m_Floats[size_t(settings.gravityWeightIndex)] = covered;
        // Set in both passes, although among the hooks here only the root-motion ones read it.
        context.evaluateGravityWeight = true;
    }
    context.mask = mask;
    return mask;
}

BlobFloat3 ScaleXYZ(const BlobFloat3& v, const BlobFloat3& s, float k)
{
    return BlobFloat3{v.x * s.x * k, v.y * s.y * k, v.z * s.z * k, 0.0f};
}

BlobFloat3 AsFloat3(const BlobFloat4& v)
{
    return BlobFloat3{v.x, v.y, v.z, 0.0f};
}

BlobFloat4 NormalizedOrIdentity(const BlobFloat4& q)
{
    // Written as a negated comparison so that a quaternion holding NaN also becomes the identity,
    // along with those too short to normalise.
    if (!(QuaternionDot(q, q) > 1e-30f))
        return BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    return QuaternionNormalize(q);
}
} // namespace

void PrepareAnimationPlayableInputs(AnimatorOutputPlayable& playable, const AnimatorEvaluationSettings& settings)
{
    PrepareFamilyPlayableInputs(playable, settings);
}

bool AnimatorOutputPlayable::QueryAllOutputs() const
{
    // One input that answers true is enough. Null inputs are skipped, and a playable with no
    // inputs answers false here.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimatorOutputPlayable* input = GetInput(i); input != nullptr && input->QueryAllOutputs())
            return true;
    return false;
}

void EvaluateAnimatorOutputs(const AnimatorOutputJob& job, const AnimatorEvaluationSettings& settings,
    AnimatorPassContext& context, AnimatorNodeResult& final, const AnimatorOutputHooks& hooks,
    AnimatorPlayableEvaluation evaluate)
{
    // One output at full weight is evaluated straight into the Animator's output: no node output
    // to make and nothing to blend.
    const bool blending = !(job.outputCount == 1 && job.outputs[0].weight == 1.0f);
    // It has no inline bytes and is used only for the blended record, so a single output at full
    // weight takes no chunk from it.
    TempJobBlobAllocator<> allocator;
    AnimatorNodeResult blended;
    if (blending)
    {
        blended.output = CreateAnimationNodeOutput(*settings.values, settings.hasRootMotion, settings.isHuman,
            settings.noBaseHumanPose, allocator);
        if (blended.output == nullptr)
            return;
    }
    AnimatorNodeResult& target = blending ? blended : final;
    for (int32_t i = 0; i < job.outputCount; ++i)
    {
        const AnimatorOutputEntry& entry = job.outputs[i];
        // The version check comes before the playable is touched, because the pointer of a
        // released one may no longer be valid. When no entry is live, the final result stays as
        // the caller left it.
        if (!entry.IsLive())
            continue;
        AnimatorOutputPlayable& playable = *entry.playable;
        if (playable.NeedsPreparation())
            PrepareAnimationPlayableInputs(playable, settings);
        else if ((playable.GetFlags() & AnimatorOutputPlayable::kDirty) != 0)
            WalkInputs(playable, settings);
        hooks.output(playable);
        // The order matters: clear empties the mask, the evaluation marks what it writes, and
        // finish uses those marks to find the values that still need a default. Blending comes
        // after that, on a complete target.
        hooks.clear(settings, context, target);
        (playable.*evaluate)(settings, context, target);
        hooks.finish(settings, context, target);
        if (blending)
        {
            context.blendDefaults = final.output->values.Get();
            hooks.blend(final, settings, context, target, entry.weight);
        }
    }
    // Null when the walk wrote straight into the final result. The memory itself goes with the
    // allocator on return.
    if (blended.output != nullptr)
        DestroyAnimationNodeOutput(blended.output, allocator);
}

AvatarInput* AnimatorEvaluateRootMotionOutputs(AnimatorOutputJob& job)
{
    const AnimatorEvaluationSettings& settings = *job.settings;
    AnimatorRootMotionResults& results = *job.results;
    // Reset before anything can return early, so that such a frame reports no movement. The body
    // and pivot results are not reset and keep their former values then.
    results.deltaPosition = BlobFloat3{};
    results.velocity = BlobFloat3{};
    results.angularVelocity = BlobFloat3{};
    results.deltaRotation = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};

    TempJobBlobAllocator<kPassScratchInlineBytes> allocator;
    // The mask has an allocator of its own, so the playables' scratch blocks cannot use up its
    // inline space.
    TempJobBlobAllocator<kPassMaskInlineBytes> maskAllocator;
    AnimatorPassContext context;
    context.input = job.input;
    context.scratch = &allocator;
    // Read before the walk, as the playables see it through the context; the request itself is
    // cleared only after rootMotionStep, and an early return leaves it standing.
    context.targetAtCurrentTime = job.completeMatchRequest != nullptr && *job.completeMatchRequest;
    ValueArrayMask* mask = CreatePassMask(settings, context, true, maskAllocator);
    if (mask == nullptr)
        return job.input;
    AnimationNodeOutput node = NodeOutputOver(*job.output, *job.input);
    AnimatorNodeResult final{&node, 0};
    // When blending, the clear hook touches only the blended record, so the Animator's own root
    // motion and mask have to be emptied here once.
    AnimationNodeOutputClearRootMotion(node);
    ValueArrayMaskClear(*node.valueMask);
    const AnimatorOutputHooks hooks{&RootMotionOutputHook, &RootMotionClear, &RootMotionBlend, &RootMotionFinish};
    EvaluateAnimatorOutputs(job, settings, context, final, hooks, &AnimatorOutputPlayable::EvaluateRootMotion);
    DestroyValueArrayMask(mask, maskAllocator);

    if (!(settings.hasRootMotion || settings.isHuman) || job.output->rootMotion.IsNull())
        return job.input;
    RootMotionOutput& motion = *job.output->rootMotion;
    const float deltaTime = job.input->deltaTime;
    motion.deltaTime = BlobFloat4{deltaTime, 0.0f, 0.0f, 0.0f};
    if (job.input->linearVelocityBlending == 0)
    {
        // Up to here the velocities hold the movement of one step: 0.05 over a deltaTime of 0.02
        // becomes 2.5 per second. With linearVelocityBlending set they are left undivided.
        if (deltaTime != 0.0f)
        {
            for (BlobFloat4* v : {&motion.velocity, &motion.angularVelocity})
            {
                v->x /= deltaTime;
                v->y /= deltaTime;
                v->z /= deltaTime;
            }
        }
        else
        {
            // A step of no length gives zero velocity instead of a division by zero; w is kept, as
            // in the branch above.
            motion.velocity = BlobFloat4{0.0f, 0.0f, 0.0f, motion.velocity.w};
            motion.angularVelocity = BlobFloat4{0.0f, 0.0f, 0.0f, motion.angularVelocity.w};
        }
    }
    if (job.avatar != nullptr)
        AvatarEvaluateFeetPivot(*job.avatar, *job.input, *job.memory, *job.workspace, *job.output);
    const Human* human = job.avatar != nullptr && settings.isHuman ? job.avatar->m_Human.Get() : nullptr;
    const float k = human != nullptr ? human->m_Scale : 1.0f;
    // Scaled in place, so bodyPosition below must not apply k again. m_Pivot is not scaled here,
    // which is why pivotPosition does.
    motion.spareX.t = Float3Scale(motion.spareX.t, k);
    // Runs before the results are derived, so that changes it makes to the motion show up in them.
    if (job.rootMotionStep != nullptr)
        job.rootMotionStep(job);
    if (job.completeMatchRequest != nullptr)
        *job.completeMatchRequest = false;

    {
        const Xform& avatarX = job.memory->m_AvatarX;
        // The deltas use m_AvatarX as it stands before AvatarAccumulateRootMotion is given the
        // memory. With k 1.5 and an avatar scale of 2, a movement of 0.1 along x becomes 0.3
        // before it is rotated. The scaling goes only into the results and leaves the motion
        // record as it was.
        results.deltaPosition = QuaternionRotate(avatarX.q, ScaleXYZ(AsFloat3(DeltaTranslation(motion)), avatarX.s, k));
        results.deltaRotation = NormalizedOrIdentity(DeltaRotation(motion));
        results.velocity = QuaternionRotate(avatarX.q, ScaleXYZ(AsFloat3(motion.velocity), avatarX.s, k));
        // Turning does not depend on size, so neither k nor the avatar's scale is applied.
        results.angularVelocity = QuaternionRotate(avatarX.q, AsFloat3(motion.angularVelocity));
    }
    if (job.avatar != nullptr)
        AvatarAccumulateRootMotion(*job.avatar, *job.input, *job.output, *job.memory, *job.workspace);
    // Looked up again after the accumulation, so the body and the pivot are placed with the
    // transform that step leaves.
    const Xform& avatarX = job.memory->m_AvatarX;
    results.bodyPosition = Float3Add(avatarX.t, QuaternionRotate(avatarX.q, Float3Mul(motion.spareX.t, avatarX.s)));
    results.bodyRotation = NormalizedOrIdentity(QuaternionMultiply(avatarX.q, motion.spareX.q));
    results.pivotPosition = Float3Add(avatarX.t, QuaternionRotate(avatarX.q, ScaleXYZ(job.memory->m_Pivot, avatarX.s, k)));
    return job.input;
}

AvatarInput* AnimatorEvaluatePoseOutputs(AnimatorOutputJob& job)
{
    const AnimatorEvaluationSettings& settings = *job.settings;
    TempJobBlobAllocator<kPassScratchInlineBytes> allocator;
    TempJobBlobAllocator<kPassMaskInlineBytes> maskAllocator;
    AnimatorPassContext context;
    context.input = job.input;
    context.scratch = &allocator;
    ValueArrayMask* mask = CreatePassMask(settings, context, false, maskAllocator);
    // The caller gets the same null as for an Animator that is not human, and ikOnFeet keeps its
    // old value.
    if (mask == nullptr)
        return nullptr;
    AnimationNodeOutput node = NodeOutputOver(*job.output, *job.input);
    AnimatorNodeResult final{&node, 0};
    if (settings.allOutputs != nullptr)
    {
        *settings.allOutputs = true;
        for (int32_t i = 0; i < job.outputCount; ++i)
        {
            const AnimatorOutputEntry& entry = job.outputs[i];
            // Outputs of weight zero are not asked, although the walk still evaluates them. The
            // result stays true when nobody is asked, and after the first false answer the
            // remaining playables are no longer queried.
            if (entry.weight > 0.0f && entry.IsLive())
                *settings.allOutputs = *settings.allOutputs && entry.playable->QueryAllOutputs();
        }
    }
    const AnimatorOutputHooks hooks{&PoseOutputHook, &PoseClear, &PoseBlend, &PoseFinish};
    EvaluateAnimatorOutputs(job, settings, context, final, hooks, &AnimatorOutputPlayable::EvaluatePose);
    DestroyValueArrayMask(mask, maskAllocator);
    if (!settings.isHuman)
        return nullptr;
    // Bit 0 comes from PoseBlend's merged flags, or directly from the playable when a single
    // output was evaluated into the final result.
    job.input->ikOnFeet = (final.flags & 1u) != 0 ? 1 : 0;
    return job.input;
}
