#include "Runtime/Animation/Components/Tests/CurveClipController.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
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
            for (size_t at = 0; at + 3 < k.size(); at += 4)
                keys.GetKeys().push_back(Keyframe<float>(k[at], k[at + 1], k[at + 2], k[at + 3]));
            keys.InvalidateCache();
            AddStreamedFloatCurve(*builder, int32_t(column++), keys);
        }
    const bool written = WriteStreamedClip(*builder, clip->m_StreamedClip, stored.blobs);
    DestroyStreamedClipBuilder(builder);
    ASSERT_TRUE(written);
    stored.muscle = CreateClipMuscleConstant(clip, stored.blobs);
    ASSERT_NE(stored.muscle, nullptr);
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

    m_Clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    m_Clip->SetName("Walk");
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, *m_Clip, 0, nullptr, "AnimationClip");
    ASSERT_NE(m_Clip->GetMuscleClip(), nullptr);

    ControllerBuild build;
    StateMachineBuild machine;
    StateBuild walk;
    walk.name = "Walk";
    walk.state.nameId = 102;
    walk.state.fullPathId = 202;
    walk.state.loop = true;
    walk.motions = {ClipMotion(0)};
    machine.states = {walk};
    build.stateMachines = {machine};
    m_Built = std::make_unique<BuiltController>(build, m_Blobs);
    m_Controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
    m_Controller->SetName("CurveClip");
    m_Controller->SetControllerConstant(&m_Built->Constant(), 0);
    m_Controller->EditAnimationClips().push_back(m_Clip->GetInstanceID());
    m_Controller->ApplyLoadedState(0);
}

CurveClipController::~CurveClipController()
{
    if (m_Controller != nullptr)
    {
        // The blob is ours: the asset only borrows it.
        m_Controller->SetControllerConstant(nullptr, 0);
        DestroyObjectInstance(m_Controller);
    }
    m_Built.reset();
    if (m_Clip != nullptr)
        DestroyObjectInstance(m_Clip);
}
