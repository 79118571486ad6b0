/*
 * Keeps a single list of cloth pointers that it does not own, each held at most once. The first
 * request builds the scene in physics-labelled memory and later requests return the same one,
 * until the release destroys it and clears the pointer, so that the next request starts afresh.
 */
#include "Runtime/Physics/Cloth/ClothScene.h"

#include <algorithm>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

namespace
{
ClothScene* s_ClothScene = nullptr;
} // namespace

ClothScene::ClothScene() : m_Cloths(kMemPhysics) {}

void ClothScene::AddCloth(KitCloth& cloth)
{
    if (!Contains(cloth))
        m_Cloths.push_back(&cloth);
}

void ClothScene::RemoveCloth(KitCloth& cloth)
{
    auto found = std::find(m_Cloths.begin(), m_Cloths.end(), &cloth);
    if (found != m_Cloths.end())
        EraseArrayElement(m_Cloths, static_cast<size_t>(found - m_Cloths.begin()));
}

bool ClothScene::Contains(const KitCloth& cloth) const
{
    return std::find(m_Cloths.begin(), m_Cloths.end(), &cloth) != m_Cloths.end();
}

ClothScene* GetOrCreateClothScene()
{
    if (s_ClothScene != nullptr)
        return s_ClothScene;
    // This allocation may return null, so callers must handle a null scene; the pointer then stays
    // null and a later call tries again.
    void* memory = AllocateMemory(sizeof(ClothScene), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    s_ClothScene = new (memory) ClothScene();
    // With no physics manager the member's default gravity, -9.81 along y, stays.
    if (const PhysicsManager* manager = GetPhysicsManagerIfExists())
        s_ClothScene->m_Gravity = manager->GetGravity();
    return s_ClothScene;
}

ClothScene* GetClothScene()
{
    return s_ClothScene;
}

void ReleaseClothScene()
{
    if (s_ClothScene == nullptr)
        return;
    // Placement new built the scene, so its destructor is called by hand before the memory goes
    // back under the same label.
    s_ClothScene->~ClothScene();
    FreeMemory(s_ClothScene, kMemPhysics);
    s_ClothScene = nullptr;
}
