// The Animator's stored form (version 3, eight fields after the behaviour's) and the hooks that
// run once it is loaded or deactivated.
#include <type_traits>

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
constexpr int32_t kAnimatorSerializedVersion = 3;
} // namespace

// The order and the names of these calls make up the stored layout, with the base class's fields
// first. Moving or renaming one changes how existing data is read.
template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kAnimatorSerializedVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kTransferMetaNotAnimatable);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kTransferMetaNotAnimatable);
    // Pads after the two flags, so that the next field starts aligned; the Align at the end does
    // the same for whatever follows.
    transfer.Align();
    // Decided at compile time: other transfer types do not contain the upgrade step at all.
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        // Before version 3 the only choice was whether to animate in the physics step; that flag
        // decides even over an update mode such data may also hold.
        if (transfer.IsVersionAtMost(2))
        {
            // Starts false, so the update mode becomes 0 unless the read finds the flag set. The
            // step has to come after the transfer of m_UpdateMode, whose value it replaces.
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? 1 : 0;
        }
    }
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kTransferMetaNotAnimatable);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
        kTransferMetaNotAnimatable);
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Animator)

void Animator::ApplyLoadedState(int32_t mode)
{
    Behaviour::ApplyLoadedState(mode);
    // During the final write pass the evaluation is neither cleared nor rebuilt; Deactivate
    // respects the same flag.
    if (HasStateFlag(kAnimatorInFinalWritePass))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Loading may have changed the avatar or the controller, so the old evaluation is dropped
    // before a new one is built. Binding needs the avatar constant and is skipped without it,
    // while culling is recomputed either way.
    ClearEvaluation();
    BuildAvatar();
    if (m_Evaluation.m_AvatarConstant != nullptr)
        Bind();
    RecomputeCulling();
}

void Animator::Deactivate(int32_t deactivationMode)
{
    Behaviour::Deactivate(deactivationMode);
    // Renderers are remembered by instance id, not by pointer, so one that was destroyed in the
    // meantime fails to resolve and is passed over.
    for (int32_t instanceID : m_PropertyBlockRenderers)
        if (Object* found = ResolveReferenceOfClass(instanceID, Renderer::GetClassTypeRecord()))
            static_cast<Renderer*>(found)->ClearPropertyBlock();
    m_PropertyBlockRenderers.clear();
    m_PropertyBlockRenderers.shrink_to_fit();
    if (!HasStateFlag(kAnimatorInFinalWritePass))
        ClearEvaluation();
    // Runs even during the final write pass, unlike the clearing of the evaluation.
    ClearCullingRenderers();
}
