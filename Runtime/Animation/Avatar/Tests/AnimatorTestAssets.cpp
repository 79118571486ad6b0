/*
 * Builds clips, controllers and humanoid avatars as real engine objects for tests to play. Clips
 * are put into stored form and read back through the type-checked reader, then appended to a
 * controller in clip-index order. The controller borrows a constant that its wrapper owns, so the
 * constant has to outlive it. Failures come back as a null pointer or an error text, and objects
 * made up to then are destroyed or left where their owner can destroy them.
 */
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

#include <utility>

// The curves are built into a temporary stored clip, which is serialized and read into a new
// asset, so the asset fills itself as it would from a file. The caller owns the result.
AnimationClip* MakeNamedCurveClipAsset(const NamedCurveClipDescription& description, std::string& error)
{
    StoredMuscleClip stored;
    // On failure the builder has already set `error`, and no object exists yet, so there is
    // nothing to clean up.
    stored.muscle = BuildNamedCurveClip(description.curves, description.loop, stored.blobs, error, &stored.bindings.genericBindings);
    if (stored.muscle == nullptr)
        return nullptr;
    auto* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    clip->SetName(description.name.c_str());
    clip->SetLegacy(false);
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, *clip, 0, nullptr, "AnimationClip");
    // The read returns no verdict that is looked at here; a missing muscle clip afterwards is the
    // sign that it did not take.
    if (clip->GetMuscleClip() == nullptr)
    {
        error = "the clip " + description.name + " did not take its muscle clip";
        DestroyObjectInstance(clip);
        return nullptr;
    }
    // Events are added after the read, directly from the description, since the stored muscle clip
    // was built from the curves alone.
    for (const NamedClipEvent& described : description.events)
    {
        AnimationEvent event;
        event.time = described.time;
        event.functionName = described.name.c_str();
        event.floatParameter = described.floatParameter;
        event.intParameter = described.intParameter;
        event.data = described.stringParameter.c_str();
        clip->AddEvent(event);
    }
    return clip;
}

// Stops at the first clip that fails. Controller() is then null, and Constant() must not be called
// because nothing was built; the clips made before it stay in m_Clips for the destructor.
NamedCurveController::NamedCurveController(const ControllerBuild& build, const std::vector<NamedCurveClipDescription>& clips,
    const char* name)
{
    for (const NamedCurveClipDescription& description : clips)
    {
        AnimationClip* clip = MakeNamedCurveClipAsset(description, m_Error);
        if (clip == nullptr)
            return;
        m_Clips.push_back(clip);
    }
    Assemble(build, name);
}

// Takes over the clips even when one is null: the destructor still destroys the others and skips
// the gap.
NamedCurveController::NamedCurveController(const ControllerBuild& build, std::vector<AnimationClip*> clips, const char* name)
    : m_Clips(std::move(clips))
{
    for (AnimationClip* clip : m_Clips)
        if (clip == nullptr)
        {
            m_Error = std::string("a clip of the controller ") + name + " was not made";
            return;
        }
    Assemble(build, name);
}

void NamedCurveController::Assemble(const ControllerBuild& build, const char* name)
{
    m_Built = std::make_unique<BuiltController>(build, m_Blobs);
    // A stored layer without an avatar mask masks nothing of the body; the build leaves the mask
    // empty, which would mask the whole human pose away.
    const HumanPoseMask full = HumanPoseMaskFull();
    ControllerConstant& constant = m_Built->Constant();
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        LayerConstant& layer = *constant.m_LayerArray.Get()[l].Get();
        // All three words are set on every layer, since the body mask is spread over them.
        layer.m_BodyMaskWord0 = full.word0;
        layer.m_BodyMaskWord1 = full.word1;
        layer.m_BodyMaskWord2 = full.word2;
    }
    m_Controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
    m_Controller->SetName(name);
    m_Controller->SetControllerConstant(&m_Built->Constant(), 0);
    // Appended in order, so the clip index i used by the build's states finds m_Clips[i].
    for (AnimationClip* clip : m_Clips)
        m_Controller->EditAnimationClips().push_back(clip->GetInstanceID());
    // Comes after the constant and the clip list are in place, because it works from what the
    // asset holds at that moment.
    m_Controller->ApplyLoadedState(0);
    // The controller object stays non-null in this case, so a caller has to look at Error() as
    // well as at Controller().
    if (m_Controller->GetControllerConstant(false) == nullptr)
        m_Error = std::string("the controller ") + name + " refused its constant";
}

NamedCurveController::~NamedCurveController()
{
    if (m_Controller != nullptr)
    {
        // The constant is ours: the asset only borrows it.
        m_Controller->SetControllerConstant(nullptr, 0);
        DestroyObjectInstance(m_Controller);
    }
    // The built constant goes once the controller that borrowed it is gone, and the clips after
    // that.
    m_Built.reset();
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            DestroyObjectInstance(clip);
}

Avatar* MakeHumanoid(const HumanoidRigNodes& rig, const MakeGameObjectFunction& make, GameObject*& root, std::string& error)
{
    root = nullptr;
    if (rig.names.empty())
    {
        error = "the rig has no nodes";
        return nullptr;
    }
    std::vector<GameObject*> made;
    for (size_t i = 0; i < rig.names.size(); ++i)
    {
        // Reads the parent from the nodes already made, so the rig must list a parent before its
        // children; a negative index marks a root.
        GameObject* parent = rig.parents[i] >= 0 ? made[size_t(rig.parents[i])] : nullptr;
        GameObject& node = make(rig.names[i].c_str(), parent);
        const Xform& x = rig.locals[i];
        node.GetTransform()->SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
        node.GetTransform()->SetLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
        made.push_back(&node);
    }
    // Set before the build can fail, so the caller can destroy the GameObjects even when no avatar
    // comes back.
    root = made[0];
    // Only the bones the rig has: a rig file may leave out the optional ones.
    HumanDescription description = DescribeRig(rig);
    dynamic_array<HumanBoneDescription> present(kMemAnimation);
    for (const HumanBoneDescription& bone : description.human)
        for (const std::string& name : rig.names)
            if (name == bone.boneName.c_str())
            {
                present.push_back(bone);
                break;
            }
    description.human = present;
    for (size_t i = 0; i < rig.names.size(); ++i)
    {
        // The description's skeleton runs parallel to the rig's nodes, so index i means the same
        // node in both; its rotation is set to the rest pose given to the GameObject.
        const BlobFloat4& q = rig.locals[i].q;
        description.skeleton[i].rotation = Quaternionf(q.x, q.y, q.z, q.w);
    }
    auto* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    error = AvatarBuilder::BuildAvatar(*avatar, *root, description, AvatarBuilderOptions{kAvatarTypeHuman, true}).c_str();
    // A build may report no error and still give an avatar that is not human; both cases end in a
    // null result with a text.
    if (!error.empty() || !avatar->IsHuman())
    {
        if (error.empty())
            error = "the avatar is not human";
        DestroyObjectInstance(avatar);
        return nullptr;
    }
    return avatar;
}

Avatar* MakeProceduralHumanoid(const MakeGameObjectFunction& make, GameObject*& root, std::string& error)
{
    return MakeHumanoid(ProceduralRigNodes(RigOptions()), make, root, error);
}
