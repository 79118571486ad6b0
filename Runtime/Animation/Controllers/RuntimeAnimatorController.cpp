#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"

#include <type_traits>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

static_assert(std::is_abstract_v<RuntimeAnimatorController>, "only concrete controllers are made");
// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(RuntimeAnimatorController, 93)

void RuntimeAnimatorController::RegisterClass()
{
    RegisterCatalogueClass(93, &RuntimeAnimatorController::CreateInstance, int32_t(sizeof(RuntimeAnimatorController)), ClassCallbacks{nullptr, nullptr, nullptr});
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::ReleaseBeforeDestroy()
{
    NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
    m_Clips.Clear();
    m_Users.Clear();
    Super::ReleaseBeforeDestroy();
}

void RuntimeAnimatorController::LinkAnimationClips()
{
    dynamic_array<int32_t> clips = CollectReferencedClips();
    m_Clips.Clear();
    for (int32_t id : clips)
    {
        if (id == 0)
            continue;
        Object* object = ResolveInstanceID(id);
        // The IDs come from stored data: anything but a clip under an ID is skipped like a
        // missing clip rather than treated as one.
        if (object == nullptr || !object->IsDerivedFrom(*AnimationClip::GetClassTypeRecord()))
            continue;
        static_cast<AnimationClip*>(object)->AddObjectUser(m_Clips);
    }
}

void RuntimeAnimatorController::NotifyObjectUsers(const MessageDescriptor& message)
{
    m_Users.SendToAll(message);
}
