#include "Runtime/Playables/Director/PlayableDirector.h"

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Playables/Assets/PlayableAssetCalls.h"

namespace
{
constexpr PersistentTypeID kPlayableDirectorClassID = 320;
// The late-update list orders by key; the director comes before every keyed behaviour.
constexpr int32_t kDirectorLateUpdateKey = -1;
} // namespace

// The director module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PlayableDirector, kPlayableDirectorClassID)

void PlayableDirector::RegisterClass()
{
    RegisterCatalogueClass(kPlayableDirectorClassID, &PlayableDirector::CreateInstance,
        int32_t(sizeof(PlayableDirector)), ClassCallbacks{nullptr, nullptr, nullptr});
}

PlayableDirector::PlayableDirector(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

PlayableDirector::~PlayableDirector() = default;

void PlayableDirector::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t asset = m_PlayableAsset.m_InstanceID;
    if (DereferencePPtr(asset) != nullptr && !IsPlayableAsset(asset))
        m_PlayableAsset.m_InstanceID = 0;
}

void PlayableDirector::ApplyLoadedState(int32_t mode)
{
    m_CurrentTime = m_InitialTime;
    m_CurrentState = m_InitialState;
    Super::ApplyLoadedState(mode);
}

void PlayableDirector::AddToManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, kDirectorLateUpdateKey);
}

void PlayableDirector::RemoveFromManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->RemoveBehaviour(m_LateUpdateNode);
}

void PlayableDirector::SetSceneBinding(Object* key, Object* value)
{
    if (key == nullptr)
        return;
    const int32_t keyID = key->GetInstanceID();
    const int32_t valueID = InstanceIDOrZero(value);
    for (DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.m_InstanceID == keyID)
        {
            binding.value.m_InstanceID = valueID;
            return;
        }
    }
    DirectorGenericBinding binding;
    binding.key.m_InstanceID = keyID;
    binding.value.m_InstanceID = valueID;
    m_SceneBindings.push_back(binding);
}

Object* PlayableDirector::FindSceneBinding(Object* key) const
{
    if (key == nullptr)
        return nullptr;
    const int32_t keyID = key->GetInstanceID();
    for (const DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.m_InstanceID == keyID)
            return DereferencePPtr(binding.value.m_InstanceID);
    }
    return nullptr;
}

bool PlayableDirector::HasSceneBinding(Object* key) const
{
    if (key == nullptr)
        return false;
    const int32_t keyID = key->GetInstanceID();
    for (const DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.m_InstanceID == keyID)
            return true;
    }
    return false;
}
