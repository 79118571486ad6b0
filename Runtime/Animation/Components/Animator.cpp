/*
 * Runs an Animator's life cycle, its plain settings, its lookups of human bones and its answers to
 * change messages. Two things carry the state: the evaluation record m_Evaluation, built from the
 * avatar, and the playable graph with its output and internal controller playable. A change of
 * avatar, controller, motion or hierarchy flag clears the record without rebuilding it on the
 * spot; Prepare binds an uninitialized Animator again before a step. During the final write pass
 * the record is still in use, so those paths leave it in place. Graph and outputs are held as
 * handles, which are resolved and checked for null before use.
 */
#include "Runtime/Animation/Components/Animator.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Animation/Hierarchy/AvatarRootSearch.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

static_assert(!std::is_abstract_v<Animator>, "scripts and files create Animators");
// The animation module's registration registers the class (AnimatorBehaviours.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Animator, 95)

void Animator::Reset()
{
    Behaviour::Reset();
    // The fields below are assigned directly, not through their setters, so these lines neither
    // recompute culling nor restart the graph.
    m_Avatar = StoredReference<AvatarReferenceNames>();
    m_Controller = StoredReference<RuntimeAnimatorControllerReferenceNames>();
    m_CullingMode = 0;
    m_UpdateMode = 0;
    m_ApplyRootMotion = false;
    m_LinearVelocityBlending = false;
    m_HasTransformHierarchy = true;
    m_AllowConstantClipSamplingOptimization = true;
    m_Speed = 1.0f;
    m_LogWarnings = true;
    m_FireEvents = true;
}

Animator::~Animator()
{
    // Normally released before destroy already; an Animator that never had an object ID (tests,
    // failed loads) still owns its records here.
    ReleaseCurveBindings();
    ReleaseAvatarPart(m_Evaluation);
    ReleaseAvatarPart(m_SamplingEvaluation);
    ClearCullingRenderers();
}

// The order matters: evaluation first, then the playable and output while the graph still
// resolves, then the graph, and last the outputs of other graphs that target this Animator.
void Animator::ReleaseBeforeDestroy()
{
    // When the final write pass blocks this, the destructor still releases the record's bindings
    // and avatar part.
    if (!HasStateFlag(kAnimatorInFinalWritePass))
        ClearEvaluation();
    if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
    {
        // This playable is destroyed through its graph, so it has to go before DestroyGraph.
        ClearInternalControllerPlayable();
        // The graph goes at the manager's next flush: its output must not reach this Animator
        // until then.
        if (PlayableOutput* output = ResolvePlayableOutputHandle(m_Output))
        {
            output->SetSourcePlayable(nullptr);
            // The cast holds because m_Output is the animation output that CreateGraph makes for
            // this Animator.
            static_cast<AnimationPlayableOutput*>(output)->SetTarget(nullptr);
        }
        (void)graph;
        GetPlayableGraphManager().DestroyGraph(m_Graph);
    }
    // With empty handles, later lookups find no graph instead of one that is waiting to be
    // flushed.
    m_Graph = PlayableGraphHandle();
    m_Output = PlayableOutputHandle();
    m_Dependents.Clear();
    // Each output drops its target and calls back to leave the list: take them from the end.
    while (!m_BoundOutputs.empty())
    {
        // The size tells whether the callback removed the entry; if not, it is popped here, so a
        // dead handle cannot keep the loop running. With entries A, dead, C: C leaves by its
        // callback (3 to 2), the dead one resolves to null and is popped (2 to 1), then A leaves
        // by its callback.
        const size_t before = m_BoundOutputs.size();
        PlayableOutput* output = ResolvePlayableOutputHandle(m_BoundOutputs.back().m_Output);
        if (output != nullptr)
            output->OnObjectDestroyed(const_cast<void*>(GetTargetObject()));
        if (m_BoundOutputs.size() == before)
            m_BoundOutputs.pop_back();
    }
    // The destructor calls this again, so it must also work when the list is already empty.
    ClearCullingRenderers();
    Behaviour::ReleaseBeforeDestroy();
}

// The graph outlives a disable, so enabling again usually just plays it. The graph comes first
// because the controller playable lives in it.
void Animator::AddToManager()
{
    if (!m_Graph.IsValid())
        CreateGraph();
    // Stays null while no controller is assigned, so creation is tried again on the next add.
    if (m_InternalControllerPlayable == nullptr)
        CreateInternalControllerPlayable();
    if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
        graph->Play();
}

void Animator::RemoveFromManager()
{
    // A removal with the enabled flag still set leaves the graph in its current play state.
    if (GetEnabled())
        return;
    if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
        graph->Stop();
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    // Stored even when the checks below return early; an Animator without a graph, outside play or
    // not added to its manager just keeps the value.
    m_UpdateMode = mode;
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr || !IsWorldPlaying() || !IsAddedToManager())
        return;
    // The graph is stopped while its timing changes and then played again with the new mode.
    graph->Stop();
    // Modes 0 and 1 both give the graph mode 1, and 2 stays 2. Whether the graph runs in the fixed
    // step or the frame is chosen separately by the next call.
    graph->SetUpdateMode(m_UpdateMode == 2 ? 2 : 1);
    ApplyUpdateModeToGraph(*graph);
    graph->Play();
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    // Stored before the recompute because culling reads this field: ArePlayablesCulled compares it
    // with 2.
    m_CullingMode = mode;
    RecomputeCulling();
}

// The test is `speed > 0`, which NaN fails, so offline both NaN and −1.5 are stored as 0. While
// recording, −1.5 is kept and makes IsPlayingBack true.
void Animator::SetSpeed(float speed)
{
    // Offline nothing plays backwards; the recorder alone can run time in reverse.
    if (m_RecorderMode == kRecorderOffline)
        m_Speed = speed > 0.0f ? speed : 0.0f;
    else
        m_Speed = speed;
    // m_Speed must already be set, since IsPlayingBack reads it: in record mode −1 gives true and
    // 1 gives false, while playback mode gives true at either speed. Without a playable, Prepare
    // hands the speed over later.
    if (m_InternalControllerPlayable != nullptr)
    {
        m_InternalControllerPlayable->SetSpeed(m_Speed);
        // A recording turned forwards again runs its state machines itself, backwards it is
        // played from the recorded frames.
        m_InternalControllerPlayable->SetInPlayback(IsPlayingBack());
    }
}

bool Animator::GetStabilizeFeet() const
{
    // m_Built is set as the last step of building, so it is tested before the pointers: a partly
    // built record can already hold some of them.
    return m_Evaluation.m_Built && m_Evaluation.m_FrameInput != nullptr && m_Evaluation.m_FrameInput->stabilizeFeet != 0;
}

void Animator::SetStabilizeFeet(bool value)
{
    // The value lives in the frame input alone, with no copy on the Animator, so a write before
    // the record is built is dropped. The feet pivot and mass center setters work the same way.
    if (m_Evaluation.m_Built && m_Evaluation.m_FrameInput != nullptr)
        m_Evaluation.m_FrameInput->stabilizeFeet = value ? 1 : 0;
}

float Animator::GetFeetPivotActive() const
{
    return m_Evaluation.m_Built && m_Evaluation.m_FrameInput != nullptr ? m_Evaluation.m_FrameInput->feetPivotActive : 0.0f;
}

void Animator::SetFeetPivotActive(float value)
{
    if (m_Evaluation.m_Built && m_Evaluation.m_FrameInput != nullptr)
        m_Evaluation.m_FrameInput->feetPivotActive = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return m_Evaluation.m_Built && m_Evaluation.m_FrameInput != nullptr &&
           m_Evaluation.m_FrameInput->layersAffectMassCenter != 0;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (m_Evaluation.m_Built && m_Evaluation.m_FrameInput != nullptr)
        m_Evaluation.m_FrameInput->layersAffectMassCenter = value ? 1 : 0;
}

float Animator::GetPivotWeight() const
{
    return m_Evaluation.m_Built && m_Evaluation.m_Scratch != nullptr ? m_Evaluation.m_Scratch->m_PivotWeight : 0.0f;
}

float Animator::GetGravityWeight() const
{
    if (!m_Evaluation.m_Built || m_Evaluation.m_PoseMemory == nullptr)
        return 0.0f;
    // The clips' weights, blended as their root motion is.
    const RootMotionOutput* motion = m_Evaluation.m_PoseMemory->rootMotion.Get();
    return motion != nullptr ? motion->verticalWeight : 0.0f;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    const AnimatorBindingSet* bindings = m_Evaluation.m_CurveBindings;
    // An index of −1 means no curve drives that part; one bound curve is enough for true. Null
    // bindings stand for an unbound Animator, so m_Built needs no test.
    return bindings != nullptr && (bindings->rootPositionIndex != -1 || bindings->rootRotationIndex != -1);
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->HasRootMotion();
}

float Animator::GetHumanScale() const
{
    // Taken from the Avatar itself, not the evaluation record, so the scale and the foot heights
    // are available before anything is built.
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetRightFeetBottomHeight() : 0.0f;
}

namespace
{
// The human skeleton node of a human bone (body and finger numbering), −1 for a bone the human
// does not map. Stored avatars were validated at load, but a bone ID comes from a script.
int32_t HumanSkeletonNode(const Avatar* avatar, const AvatarConstant* constant, int32_t bone)
{
    const Human* human = constant != nullptr ? constant->m_Human.Get() : nullptr;
    const Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // The bone map comes from the avatar but the node range from the constant. If the two do not
    // belong together, for example because the constant was built for a bare hierarchy, an index
    // could name a node of another skeleton.
    if (avatar == nullptr || skeleton == nullptr || avatar->GetAvatarConstant() != constant)
        return -1;
    const int32_t node = avatar->GetHumanBoneSkeletonIndex(bone);
    // A skeleton of 25 nodes accepts 0 to 24; anything else becomes −1.
    return node >= 0 && uint32_t(node) < skeleton->m_Count ? node : -1;
}

// The avatar skeleton node the human node stands for, −1 when none.
int32_t AvatarSkeletonNode(const AvatarConstant& constant, int32_t humanNode)
{
    // Translates between two numberings, human skeleton to avatar skeleton. With the index array
    // {0, 1, 4, 7}, human node 3 gives avatar node 7, provided the avatar skeleton has more than 7
    // nodes. A −1 from HumanSkeletonNode passes through as −1, so the two calls can be nested.
    if (humanNode < 0 || uint32_t(humanNode) >= constant.m_HumanSkeletonIndexArray.size())
        return -1;
    const int32_t node = constant.m_HumanSkeletonIndexArray[size_t(humanNode)];
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return skeleton != nullptr && node >= 0 && uint32_t(node) < skeleton->m_Count ? node : -1;
}
} // namespace

// Goes from bone to human node to avatar node to Transform; a failure at any step ends in null.
Transform* Animator::GetBoneTransform(int32_t bone) const
{
    if (!m_Evaluation.m_Built || !IsHuman() || m_Evaluation.m_AvatarConstant == nullptr)
        return nullptr;
    const AvatarConstant& constant = *m_Evaluation.m_AvatarConstant;
    const int32_t node = AvatarSkeletonNode(constant, HumanSkeletonNode(GetAvatar(), &constant, bone));
    const BoundTransformSet* bound = m_Evaluation.m_BoundTransforms;
    if (node < 0 || bound == nullptr)
        return nullptr;
    // With a transform hierarchy, m_Transforms is indexed directly by avatar skeleton node.
    if (m_HasTransformHierarchy)
        return uint32_t(node) < bound->m_NodeCount && bound->m_Transforms != nullptr ? bound->m_Transforms[node] : nullptr;
    // Without one, just the exposed transforms are bound, each carrying its skeleton index, so the
    // node is searched for. A mapped bone that is not exposed gives null.
    for (uint32_t i = 0; i < bound->m_ExposedCount; ++i)
        if (bound->m_Exposed[i].m_SkeletonIndex == node)
            return bound->m_Exposed[i].m_Transform;
    return nullptr;
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    const BoundTransformSet* bound = m_Evaluation.m_BoundTransforms;
    // Null is refused up front so that it cannot match an empty slot in the bound transforms.
    if (!m_Evaluation.m_Built || bound == nullptr || transform == nullptr)
        return false;
    if (m_HasTransformHierarchy)
    {
        for (uint32_t i = 0; i < bound->m_NodeCount && bound->m_Transforms != nullptr; ++i)
            if (bound->m_Transforms[i] == transform)
                return true;
        return false;
    }
    // An exposed entry with skeleton index −1 is tied to no skeleton node and does not count as a
    // bone.
    for (uint32_t i = 0; i < bound->m_ExposedCount; ++i)
        if (bound->m_Exposed[i].m_Transform == transform && bound->m_Exposed[i].m_SkeletonIndex != -1)
            return true;
    return false;
}

void Animator::SetBoneLocalRotation(int32_t bone, const Quaternionf& rotation)
{
    if (!m_Evaluation.m_Built || !IsHuman() || m_Evaluation.m_PoseOutput == nullptr)
        return;
    const int32_t node = HumanSkeletonNode(GetAvatar(), m_Evaluation.m_AvatarConstant, bone);
    // This pose is indexed by human skeleton node, so the node is used without the step to the
    // avatar skeleton that GetBoneTransform needs. The rotation goes into the pose, not onto a
    // Transform.
    SkeletonPose* pose = m_Evaluation.m_PoseOutput->localPose.Get();
    // The pose has its own length, so the node is checked against it as well as against the
    // skeleton.
    if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_X.size())
        return;
    // The rotation is copied as given, without normalizing.
    pose->m_X[size_t(node)].q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
}

// ---------------------------------------------------------------------------------------------
// Messages

namespace
{
void HandleDidModifyAnimatorController(Object* receiver, int32_t, MessageData*)
{
    // The handlers are registered under the Animator's type record, which is what makes the cast
    // of the receiver valid.
    static_cast<Animator*>(receiver)->OnDidModifyAnimatorController();
}
void HandleDidModifyOverrideClip(Object* receiver, int32_t, MessageData*)
{
    static_cast<Animator*>(receiver)->OnDidModifyOverrideClip();
}
void HandleDidModifyMotion(Object* receiver, int32_t, MessageData*)
{
    static_cast<Animator*>(receiver)->OnDidModifyMotion();
}
void HandleDidModifyAvatar(Object* receiver, int32_t, MessageData*)
{
    static_cast<Animator*>(receiver)->OnDidModifyAvatar();
}
void HandleDidAddComponent(Object* receiver, int32_t, MessageData* data)
{
    // Missing message data becomes a null component, which OnDidAddComponent ignores.
    static_cast<Animator*>(receiver)->OnDidAddComponent(data != nullptr ? data->GetValue<Object*>() : nullptr);
}
} // namespace

void Animator::RegisterMessageHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& type = *GetClassTypeRecord();
    table.RegisterHandler(type, g_OnDidModifyAnimatorControllerMessage, &HandleDidModifyAnimatorController,
        g_OnDidModifyAnimatorControllerMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidModifyOverrideClipMessage, &HandleDidModifyOverrideClip,
        g_OnDidModifyOverrideClipMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidModifyMotionMessage, &HandleDidModifyMotion, g_OnDidModifyMotionMessage.m_ParameterType);
    // Deletion shares the handler for modification, because both invalidate the bound curves.
    table.RegisterHandler(type, g_OnDidDeleteMotionMessage, &HandleDidModifyMotion, g_OnDidDeleteMotionMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidModifyAvatarMessage, &HandleDidModifyAvatar, g_OnDidModifyAvatarMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidAddComponentMessage, &HandleDidAddComponent, g_OnDidAddComponentMessage.m_ParameterType);
}

void Animator::OnDidModifyAnimatorController()
{
    if (!HasStateFlag(kAnimatorInFinalWritePass))
        ClearEvaluation();
    // Runs even in the final write pass. A new playable is made by a later bind or by
    // AddToManager.
    ClearInternalControllerPlayable();
}

void Animator::OnDidModifyOverrideClip()
{
    // Unlike a controller change, this path itself clears neither the evaluation nor the internal
    // playable.
    ReapplyOverrideClips();
}

void Animator::OnDidModifyMotion()
{
    if (!HasStateFlag(kAnimatorInFinalWritePass))
        ClearEvaluation();
    // Dependents get the delete message whether the motion was modified or deleted, so they cannot
    // tell the two apart.
    m_Dependents.SendToAll(g_OnDidDeleteMotionMessage);
}

void Animator::OnDidModifyAvatar()
{
    if (!HasStateFlag(kAnimatorInFinalWritePass))
        ClearEvaluation();
}

void Animator::OnDidAddComponent(Object* component)
{
    // The type test accepts classes derived from Renderer too; other components have no effect on
    // culling.
    if (component == nullptr || !component->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return;
    RecomputeCulling();
}


int32_t Animator::StringToHash(const char* name, size_t length)
{
    if (name == nullptr)
        return 0;
    // `length` counts bytes and sets where hashing ends. The unsigned CRC is returned as a signed
    // ID, so values with the top bit set come out negative: 0xFFFFFFFF becomes −1.
    return static_cast<int32_t>(Crc32End(Crc32Update(Crc32Begin(), name, length)));
}

Avatar* Animator::GetAvatar() const
{
    // The Animator stores an instance ID and looks the object up on each call, so callers must be
    // ready for null even after an avatar was assigned.
    return static_cast<Avatar*>(ResolveReferenceOfClass(m_Avatar.m_InstanceID, Avatar::GetClassTypeRecord()));
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return static_cast<RuntimeAnimatorController*>(
        ResolveReferenceOfClass(m_Controller.m_InstanceID, RuntimeAnimatorController::GetClassTypeRecord()));
}

Transform* Animator::GetAvatarRoot() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (own == nullptr)
        return nullptr;
    const Avatar* avatar = GetAvatar();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return own;
    // The skeleton and its name IDs come from the same constant, so they describe the same nodes.
    Transform* best = FindBestMatchingRoot(*skeleton, constant->m_SkeletonNameIDArray, *own, m_HasTransformHierarchy);
    return best != nullptr ? best : own;
}

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsValid();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (m_HasTransformHierarchy == value)
        return;
    // GetBoneTransform and IsBoneTransform choose between m_Transforms and m_Exposed by this flag,
    // so a bound set made under the old value must not outlive the change for long.
    m_HasTransformHierarchy = value;
    // The bound transforms change form; the final write pass still walks the old ones.
    if (!HasStateFlag(kAnimatorInFinalWritePass))
        ClearEvaluation();
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsHuman();
}
