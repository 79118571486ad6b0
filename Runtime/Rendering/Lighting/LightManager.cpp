/*
 * Keeps the ordered list of active light records, refreshes lights whose Transforms moved, and
 * shares falloff tables between lights. AddLight, RemoveLight and ReplaceLight hold one counted
 * reference for each list entry, which the destructor gives back. Moves are collected by a
 * transform-change system registered in CreateLightManager; RefreshChangedLights drains it, and
 * UpdateLight triggers that drain early for a reader. Falloff requests try the default table, then
 * the cache, and only then build a new table. The list's order matters, because the main-light
 * query passes its candidates on in that order.
 */
#include "Runtime/Rendering/Lighting/LightManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Lighting/LightAttenuation.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

// Without a global-illumination runtime there is no table of the runtime's own sample distances
// to follow, yet lights need a default table to share and to compare with. The player's default
// samples the real-time curve at 13 evenly spaced normalised distances, so a light on the default
// table falls off exactly as its real-time lighting does.
const float kDefaultLightFalloffSampleDistances[13] = {
    0.0f / 144.0f, 1.0f / 144.0f, 4.0f / 144.0f, 9.0f / 144.0f, 16.0f / 144.0f, 25.0f / 144.0f, 36.0f / 144.0f,
    49.0f / 144.0f, 64.0f / 144.0f, 81.0f / 144.0f, 100.0f / 144.0f, 121.0f / 144.0f, 144.0f / 144.0f};

namespace
{
LightManager* g_LightManager = nullptr;

// Position, rotation and scale moves.
constexpr int32_t kLightManagerTransformKinds = 7;

// A light hidden and kept out of saving and unloading in every way (an editor's preview light, a
// tool's helper) lights nothing of the scene: it is never its main light.
constexpr uint32_t kMainLightRefusedHideFlags = 0x3D;

bool IsLightFalloffAllZero(const float* samples)
{
    // Each pass sums three samples four apart: i = 1 covers samples 1, 5 and 9. Four passes cover
    // the first twelve, which leaves sample 12 for the last test.
    for (int32_t i = 0; i < 4; ++i)
    {
        if (samples[i] + samples[i + 4] + samples[i + 8] != 0.0f)
            return false;
    }
    return samples[12] == 0.0f;
}
} // namespace

LightManager::~LightManager()
{
    // The list, the cache and the default table each own separate references, so a table still
    // used elsewhere outlives the manager.
    for (SharedLightData* light : m_Lights)
        light->Release();
    m_FalloffCache.Clear();
    if (m_DefaultFalloff != nullptr)
        m_DefaultFalloff->Release();
}

void LightManager::ReplaceLight(SharedLightData* light, SharedLightData* replacement)
{
    SharedLightData** found = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (found == m_Lights.end() || replacement == nullptr || replacement == light)
        return;
    // The new reference is taken before the slot changes, and the old one is dropped last, since
    // that release may free the record.
    replacement->AddReference();
    *found = replacement;
    light->Release();
}

void LightManager::WatchTransform(Transform& transform, bool watch) const
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    TransformHierarchy* hierarchy = transform.GetHierarchy();
    // With no dispatch, hierarchy or registered system there is nothing to watch, and the call
    // does nothing. AddLight and RemoveLight do not call this themselves, so listing a record does
    // not by itself start the watching.
    if (dispatch == nullptr || hierarchy == nullptr || m_TransformSystem < 0)
        return;
    dispatch->SetSystemInterested(hierarchy, uint32_t(transform.GetHierarchyIndex()), m_TransformSystem, watch);
}

bool LightManager::IsTransformCurrent(const Transform& transform) const
{
    const TransformHierarchy* hierarchy = transform.GetHierarchy();
    // A Transform that cannot be tracked counts as current, so it does not by itself cause a
    // refresh.
    if (hierarchy == nullptr || m_TransformSystem < 0)
        return true;
    // Each change system owns one bit of a Transform's 64-bit change word: system 3 tests mask 8.
    // The shift needs a system number of 0 or more, which the test above ensures.
    const uint64_t bit = uint64_t(1) << m_TransformSystem;
    return (hierarchy->changedSystems[transform.GetHierarchyIndex()] & bit) == 0;
}

void LightManager::RefreshChangedLights()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || m_TransformSystem < 0)
        return;
    dynamic_array<TransformHandle> changed(kMemTempAlloc);
    // Fetching the handles also forgets the moves, so the loop has to deal with the whole batch; a
    // light passed over here would not be reported again until its next move.
    const int32_t count = dispatch->GetChangedTransformHandles(m_TransformSystem, changed);
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = changed[size_t(i)].hierarchy->transformObjects[changed[size_t(i)].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // Only the first light of a GameObject follows its Transform: one Transform, one watcher bit.
        if (Component* light = FindComponentOfType(*gameObject, *Light::GetClassTypeRecord()))
            static_cast<Light*>(light)->RefreshTransformData();
    }
}

void LightManager::UpdateLight(Light& light)
{
    const GameObject* gameObject = light.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const bool listed = std::find(m_Lights.begin(), m_Lights.end(), &light.GetLightData()) != m_Lights.end();
    // The order of the tests matters: the null test guards the dereference after it. The refresh
    // covers the whole batch of moved lights, not just this one, because the dispatch hands its
    // changes over together.
    if (!listed || transform == nullptr || !IsTransformCurrent(*transform))
        RefreshChangedLights();
}

LightFalloffTable* LightManager::GetDefaultFalloffTable() const
{
    // The runtime is asked on each call, so the default can change between calls; a caller that
    // keeps the table must add its own reference.
    if (LightFalloffTable* table = GetGIRuntimeManager().GetDefaultLightFalloffTable())
        return table;
    return m_DefaultFalloff;
}

LightFalloffTable* LightManager::GetSharedFalloffTable(const float* samples)
{
    LightFalloffTable* defaultTable = GetDefaultFalloffTable();
    const LightFalloffKey key = HashLightFalloffSamples(samples);
    // The default is tried before the cache, so samples equal to it share that table and get no
    // cache entry. Without a default table, even all-zero samples go through the cache like any
    // others.
    if (defaultTable != nullptr && (IsLightFalloffAllZero(samples) || key == defaultTable->GetKey()))
    {
        defaultTable->AddReference();
        return defaultTable;
    }
    if (LightFalloffTable* cached = m_FalloffCache.Find(key))
    {
        // The cache keeps its own reference, so the caller needs a separate one to release later.
        cached->AddReference();
        return cached;
    }
    LightFalloffTable* table = LightFalloffTable::Create(kMemGI, samples);
    if (table == nullptr)
        return nullptr;
    // The creator's reference goes to the caller; the cache takes one of its own.
    m_FalloffCache.Append(*table);
    return table;
}

void LightManager::AddLight(SharedLightData* light)
{
    if (light == nullptr || std::find(m_Lights.begin(), m_Lights.end(), light) != m_Lights.end())
        return;
    // The reference is taken only if the append succeeded; otherwise the count would include a
    // list entry that does not exist.
    if (m_Lights.push_back(light))
        light->AddReference();
}

void LightManager::RemoveLight(SharedLightData* light)
{
    SharedLightData** found = std::find(m_Lights.begin(), m_Lights.end(), light);
    if (found == m_Lights.end())
        return;
    // Shifts the later records down by one to keep their order: removing A from A, B, C gives B,
    // C, C, and pop_back drops the spare C.
    std::copy(found + 1, m_Lights.end(), found);
    m_Lights.pop_back();
    light->Release();
}

Object* LightManager::FindMainDirectionalLight(bool onlyUseful) const
{
    LightScriptOperations* operations = GetLightScriptOperations();
    if (operations == nullptr)
        return nullptr;
    // Two parallel arrays: the owner at an index belongs to the candidate at the same index, so a
    // light must be added to both or neither. They hold plain pointers without references, used
    // only during this call.
    dynamic_array<const SharedLightData*> candidates(kMemTempAlloc);
    dynamic_array<Object*> owners(kMemTempAlloc);
    for (const SharedLightData* light : m_Lights)
    {
        // The mask has all 32 bits set, so the usefulness test leaves out no layer.
        if (light->m_Type != kLightDirectional || (onlyUseful && !IsLightUsefulForLayer(*light, 0xFFFFFFFFu)))
            continue;
        Object* owner = operations->GetLightOfData(*light);
        // A light is refused only when all the bits of 0x3D are set: flags 0x3C still pass, while
        // 0x3F does not.
        if (owner == nullptr || (owner->GetHideFlags() & kMainLightRefusedHideFlags) == kMainLightRefusedHideFlags)
            continue;
        candidates.push_back(light);
        owners.push_back(owner);
    }
    // The index counts candidates, not listed lights. With a spot light, sun A, a refused light
    // and sun B listed, the candidates are A and B, and index 1 means B. A negative index means no
    // main light.
    const int32_t main = FindMainDirectionalLightIndex(candidates.data(), static_cast<int32_t>(candidates.size()));
    return main >= 0 ? owners[static_cast<size_t>(main)] : nullptr;
}

LightManager* GetLightManager()
{
    return g_LightManager;
}

void CreateLightManager()
{
    if (g_LightManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(LightManager), alignof(LightManager), kMemRenderer, kAllocateOptionNone,
        __FILE__, __LINE__);
    g_LightManager = new (memory) LightManager();
    float samples[kLightFalloffTableSize];
    // The distances are already squared, as LightAttenuation expects. Sample 0 is 1, sample 8 (t =
    // 64/144) is about 0.083, sample 10 (t = 100/144) lies in the fade at about 0.046, and sample
    // 12 ends at about 0.
    for (int32_t i = 0; i < kLightFalloffTableSize; ++i)
        samples[i] = LightAttenuation(kDefaultLightFalloffSampleDistances[i]);
    g_LightManager->m_DefaultFalloff = LightFalloffTable::Create(kMemGI, samples);
    // Without a dispatch the system number stays -1, which turns off watching and refreshing in
    // the methods above.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        g_LightManager->m_TransformSystem = dispatch->RegisterSystem(kLightManagerTransformKinds);
}

void DestroyLightManager()
{
    if (g_LightManager == nullptr)
        return;
    // The system is unregistered while the manager still exists, because its number is read from
    // the manager.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->UnregisterSystem(g_LightManager->m_TransformSystem);
    // Placement new built the object, so the destructor is called by hand before the memory goes
    // back under the label it was allocated with.
    g_LightManager->~LightManager();
    FreeMemory(g_LightManager, kMemRenderer);
    // Clearing the pointer makes GetLightManager return null and lets CreateLightManager build a
    // new manager later.
    g_LightManager = nullptr;
}
