// Which Animators animate while unseen: the renderers below an Animator decide its visibility,
// their events keep it current, and a culled Animator that comes back into view evaluates once at
// once so that it does not show a stale pose for a frame.
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Components/AnimatorJobs.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"
#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// The registry can hold any kind of object under an ID, so the type is tested before the cast. An
// ID that finds nothing, or finds something other than a Renderer, gives null, and callers skip
// it.
Renderer* FindRenderer(int32_t instanceID)
{
    Object* found = FindRegisteredObject(instanceID);
    return found != nullptr && found->IsDerivedFrom(*Renderer::GetClassTypeRecord()) ? static_cast<Renderer*>(found) : nullptr;
}

// Without a time manager this is 0, which OnVisibilityChanged takes as no time passing, so it
// evaluates nothing.
float CurrentDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

// The callbacks go before the IDs do: once the list is empty, nothing here could find the
// renderers that still hold this Animator as user data.
void Animator::ClearCullingRenderers()
{
    for (int32_t instanceID : m_CullingRenderers)
        if (Renderer* renderer = FindRenderer(instanceID))
            renderer->RemoveEventCallback(&Animator::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

// Walks the hierarchy depth first and takes at most one renderer per GameObject. IDs are not
// checked for repeats, so the list has to be empty at the start.
void Animator::CollectCullingRenderers(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        if (Component* found = FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord()))
        {
            m_CullingRenderers.push_back(found->GetInstanceID());
            found->AddEventCallback(&Animator::OnRendererEvent, this);
        }
    for (Transform* child : transform.GetChildren())
        CollectCullingRenderers(*child);
}

// An empty list gives false, so under a culling mode other than 0 an Animator with no renderers
// below it counts as unseen.
bool Animator::AnyCullingRendererVisible() const
{
    for (int32_t instanceID : m_CullingRenderers)
        if (const Renderer* renderer = FindRenderer(instanceID); renderer != nullptr && renderer->IsVisibleInScene())
            return true;
    return false;
}

void Animator::RecomputeCulling()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Clearing first keeps a renderer from being listed and called back twice. Mode 0 then
    // collects none, so no renderer event can change m_Visible.
    ClearCullingRenderers();
    if (m_CullingMode == 0)
        m_Visible = true;
    else
    {
        if (Transform* transform = gameObject->GetTransform())
            CollectCullingRenderers(*transform);
        m_Visible = AnyCullingRendererVisible();
    }
    TellPlayablesCulled();
}

void Animator::TellPlayablesCulled()
{
    const bool culled = ArePlayablesCulled();
    // The playable at the output's port, not a forwarding source that other Animators' outputs
    // may share.
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (const PlayableOutput* output = ResolvePlayableOutputHandle(bound.m_Output))
            if (Playable* input = ResolveAnimatorInput(*output))
                input->SetCulled(culled);
}

void Animator::OnRendererEvent(void* userData, Object* renderer, int32_t eventCode)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    // One visible renderer is enough, so the others need no scan. The invisible and destroy cases
    // must scan, because another renderer may still be in view.
    case kObjectEventBecameVisible:
        animator.OnVisibilityChanged(true);
        break;
    case kObjectEventWillDestroy:
    {
        // The dying renderer leaves the list before the scan below, which could otherwise still
        // find it and count it as visible.
        dynamic_array<int32_t>& renderers = animator.m_CullingRenderers;
        const int32_t instanceID = renderer != nullptr ? renderer->GetInstanceID() : 0;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (renderers[i] == instanceID)
            {
                renderers.erase_at(i);
                break;
            }
        animator.OnVisibilityChanged(animator.AnyCullingRendererVisible());
        break;
    }
    case kObjectEventBecameInvisible:
        animator.OnVisibilityChanged(animator.AnyCullingRendererVisible());
        break;
    default:
        break;
    }
}

void Animator::OnVisibilityChanged(bool visible)
{
    // Compared before m_Visible is overwritten; afterwards the change from unseen to seen could no
    // longer be told.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    // The tests run left to right: Prepare is called only when the cheaper ones pass, and
    // m_Scratch is read only after Prepare has succeeded.
    if (becameVisible && IsWorldPlaying() && IsAddedToManager() && m_Graph.IsValid() && CurrentDeltaTime() != 0.0f &&
        Prepare() && m_Evaluation.m_Scratch != nullptr)
    {
        // Back in view after being culled: evaluate now, so the first visible frame is current.
        const bool wasFirstEvaluation = m_Evaluation.m_Scratch->m_FirstEval != 0;
        // The old value was read just above, because setting 1 here would make each catch-up look
        // like a first evaluation.
        m_Evaluation.m_Scratch->m_FirstEval = 1;
        m_Evaluation.m_Scratch->m_SkeletonPoseOutputReady = 0;
        if (m_InternalControllerPlayable != nullptr && s_CatchUpDriver != nullptr)
            s_CatchUpDriver(*this, m_CullingMode == 2 || wasFirstEvaluation);
    }
    TellPlayablesCulled();
}
