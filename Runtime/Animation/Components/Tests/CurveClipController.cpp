/*
 * Turns lists of float keys into a playable controller by way of the stored form of a clip. The
 * static makers only fill in Binding records; the constructor hands them to Build, which writes
 * their columns as streamed curves, stores the result, reads it back into an AnimationClip and
 * wraps that in m_Assets. The two passes that number columns must visit the bindings in the same
 * order, because a curve is known only by its running column number. When Build stops before the
 * last step, m_Assets stays null and Controller() answers null.
 */
#include "Runtime/Animation/Components/Tests/CurveClipController.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Animation/Values/GraphPlugNames.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
uint32_t HashOf(const char* text)
{
    return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}
} // namespace

CurveClipController::Binding CurveClipController::Muscle(const char* slot, const std::vector<float>& keys)
{
    Binding muscle;
    muscle.binding.attribute = HashOf(slot);
    muscle.binding.typeID = kClipAnimatorClassID;
    muscle.binding.customType = kCustomTypeAnimatorBuiltin;
    muscle.columns = {keys};
    // The pointer is kept, not copied, so the text has to live until Build has looked the slot up.
    muscle.muscleSlot = slot;
    return muscle;
}

CurveClipController::Binding CurveClipController::GravityWeight(const std::vector<float>& keys)
{
    Binding gravity;
    gravity.binding.attribute = GetGraphPlugId(kGraphPlugGravityWeight);
    gravity.binding.typeID = kClipAnimatorClassID;
    gravity.columns = {keys};
    return gravity;
}

CurveClipController::Binding CurveClipController::LocalPosition(const char* path, const std::vector<std::vector<float>>& xyz)
{
    Binding position;
    position.binding.path = HashOf(path);
    position.binding.attribute = 1;
    position.binding.typeID = kClipTransformClassID;
    position.columns = xyz;
    return position;
}

CurveClipController::CurveClipController(const std::vector<Binding>& bindings)
{
    // The ASSERT and FAIL macros return from the function they stand in, which a constructor does
    // not allow, so the work sits in a void method.
    Build(bindings);
}

void CurveClipController::Build(const std::vector<Binding>& bindings)
{
    StoredMuscleClip stored;
    Clip* clip = CreateClip(stored.blobs);
    uint32_t columns = 0;
    for (const Binding& b : bindings)
        columns += uint32_t(b.columns.size());
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(columns, 0);
    uint32_t column = 0;
    for (const Binding& b : bindings)
        for (const std::vector<float>& k : b.columns)
        {
            AnimationCurveFloat keys;
            // A key takes four floats and an incomplete one at the end is dropped: 10 floats give
            // the keys at 0 and 4, since 8 + 3 is past the end.
            for (size_t at = 0; at + 3 < k.size(); at += 4)
                keys.GetKeys().push_back(Keyframe<float>(k[at], k[at + 1], k[at + 2], k[at + 3]));
            keys.InvalidateCache();
            AddStreamedFloatCurve(*builder, int32_t(column++), keys);
        }
    const bool written = WriteStreamedClip(*builder, clip->m_StreamedClip, stored.blobs);
    // Released ahead of the assertion, which returns on failure and would leave the builder
    // behind.
    DestroyStreamedClipBuilder(builder);
    ASSERT_TRUE(written);
    stored.muscle = CreateClipMuscleConstant(clip, stored.blobs);
    ASSERT_NE(stored.muscle, nullptr);
    // From here column is the first column of the current binding: bindings of 1, 3 and 1 columns
    // start at 0, 1 and 4.
    column = 0;
    bool human = false;
    for (const Binding& b : bindings)
    {
        if (b.muscleSlot != nullptr)
        {
            const int32_t slot = FindMuscleBindingSlot(HashOf(b.muscleSlot));
            ASSERT_GE(slot, 0) << b.muscleSlot;
            stored.muscle->m_IndexArray[uint32_t(slot)] = int32_t(column);
            human = human || slot >= kMuscleBindingGoalBegin;
        }
        column += uint32_t(b.columns.size());
        stored.bindings.genericBindings.push_back(b.binding);
    }
    stored.muscle->m_StartTime = 0.0f;
    stored.muscle->m_StopTime = 1.0f;
    stored.muscle->m_LoopTime = true;
    ASSERT_TRUE(BuildClipMuscleStartStop(*stored.muscle, human, stored.blobs));

    AnimationClip* asset = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    asset->SetName("Walk");
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, *asset, 0, nullptr, "AnimationClip");
    if (asset->GetMuscleClip() == nullptr)
    {
        // Nothing owns the asset until m_Assets is made, so this exit has to destroy it.
        DestroyObjectInstance(asset);
        FAIL() << "the clip did not take its muscle clip";
    }
    m_Assets = std::make_unique<NamedCurveController>(OneLoopingClipState(), std::vector<AnimationClip*>{asset}, "CurveClip");
    ASSERT_NE(m_Assets->Controller(), nullptr) << m_Assets->Error();
}

// Defaulted here because unique_ptr needs the complete NamedCurveController to delete it, and the
// header only declares that class.
CurveClipController::~CurveClipController() = default;

AnimatorController* CurveClipController::Controller() const
{
    return m_Assets != nullptr ? m_Assets->Controller() : nullptr;
}
