/*
 * Makes controllers for one scene and keeps them in an array sorted by the address of each one's
 * actor, which lets a binary search lead from an actor back to its controller. Creation inserts in
 * that order, and lookup and removal rely on it. A listed controller's actor must therefore not
 * change until the controller has been forgotten.
 */
#include "Runtime/Physics/Kit/KitControllerManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Physics/Kit/KitController.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"

namespace
{
bool ActorBefore(const KitController* controller, const KitActor* actor)
{
    return controller->GetActor() < actor;
}
} // namespace

KitControllerManager* KitControllerManager::Create(KitScene* scene)
{
    if (scene == nullptr)
        return nullptr;
    void* memory = AllocateMemory(sizeof(KitControllerManager), alignof(KitControllerManager), kMemPhysics);
    return new (memory) KitControllerManager(*scene);
}

KitControllerManager::KitControllerManager(KitScene& scene) : m_Scene(scene), m_Controllers(kMemPhysics) {}

KitControllerManager::~KitControllerManager() = default;

void KitControllerManager::Release()
{
    MutexAutoLock lock(KitLock());
    // Ends only because a controller's release takes its entry out of this array; going from the
    // back leaves no later entries to shift.
    while (!m_Controllers.empty())
        m_Controllers.back()->Release();
    this->~KitControllerManager();
    FreeMemory(this, kMemPhysics);
}

KitController* KitControllerManager::CreateController(const KitCapsuleControllerDesc& desc)
{
    MutexAutoLock lock(KitLock());
    if (!desc.IsValid() || m_Scene.IsSimulating())
    {
        m_Scene.GetPhysics().ReportError(kKitErrorInvalidParameter,
            "KitControllerManager::CreateController: invalid controller description, or the scene is stepping", __FILE__, __LINE__);
        return nullptr;
    }
    void* memory = AllocateMemory(sizeof(KitController), alignof(KitController), kMemPhysics);
    KitController* controller = new (memory) KitController(*this, desc);
    // A controller that fails here was never listed, so it is destroyed directly, without Forget.
    if (!controller->Build())
    {
        controller->~KitController();
        FreeMemory(memory, kMemPhysics);
        return nullptr;
    }
    auto at = std::lower_bound(m_Controllers.begin(), m_Controllers.end(), controller->GetActor(), &ActorBefore);
    // Taken before the append, which may reallocate and invalidate the iterator. With actors at
    // 0x10 and 0x30, one at 0x20 gets index 1, is appended at 2 and moved to 1.
    const size_t index = static_cast<size_t>(at - m_Controllers.begin());
    m_Controllers.push_back(controller);
    MoveArrayElement(m_Controllers, m_Controllers.size() - 1, index);
    return controller;
}

KitController* KitControllerManager::FindController(const KitActor& actor) const
{
    auto at = std::lower_bound(m_Controllers.begin(), m_Controllers.end(), &actor, &ActorBefore);
    // The search gives the first actor not below the address, so equality must still be checked.
    return at != m_Controllers.end() && (*at)->GetActor() == &actor ? *at : nullptr;
}

// Does nothing for a controller that is not listed.
void KitControllerManager::Forget(KitController& controller)
{
    auto at = std::lower_bound(m_Controllers.begin(), m_Controllers.end(), controller.GetActor(), &ActorBefore);
    if (at != m_Controllers.end() && *at == &controller)
        EraseArrayElement(m_Controllers, static_cast<size_t>(at - m_Controllers.begin()));
}
