/*
 * Keeps two parallel structures in step: the slot table, and one fade table per camera indexed by
 * the same slot number. An owner takes a handle from AddFlare, fills the slot through UpdateFlare
 * and gives it back with DeleteFlare, while cameras come and go through AddCamera and
 * RemoveCamera. Objects are held by instance ID, not by pointer, and a handle is simply an index,
 * so slots must not move.
 */
#include "Runtime/Rendering/Lighting/FlareManager.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Flare.h"

namespace
{
FlareManager* s_FlareManager = nullptr;

int32_t FlareCameraKey(const Camera* camera)
{
    return camera != nullptr ? camera->GetInstanceID() : 0;
}

void CleanupFlareManager(void*)
{
    FlareManager::Destroy();
}

void InitializeFlareManagerUnit(void*) {}

// Nothing happens at start-up, since Get makes the manager on demand; only the clean-up half does
// work.
RegisterRuntimeInitializeAndCleanup s_FlareManagerCleanup(&InitializeFlareManagerUnit, &CleanupFlareManager, 0);
} // namespace

FlareManager& FlareManager::Get()
{
    if (s_FlareManager == nullptr)
    {
        void* block = AllocateMemory(sizeof(FlareManager), 16, kMemRenderer);
        s_FlareManager = new (block) FlareManager();
    }
    return *s_FlareManager;
}

FlareManager* FlareManager::GetIfCreated()
{
    return s_FlareManager;
}

void FlareManager::Destroy()
{
    if (s_FlareManager == nullptr)
        return;
    // The manager was built with placement new in a raw block, so the destructor and FreeMemory
    // are separate steps, with the label Get allocated under.
    s_FlareManager->~FlareManager();
    FreeMemory(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

FlareManager::~FlareManager() = default;

int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (m_Flares[i].used)
            continue;
        m_Flares[i].used = true;
        // A reused slot still holds the fade its previous flare reached; without this reset the
        // new flare would appear at once instead of fading in.
        for (auto& camera : m_Cameras)
            camera.second[i] = 0.0f;
        return int32_t(i);
    }
    FlareEntry entry;
    entry.used = true;
    m_Flares.push_back(entry);
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return int32_t(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int32_t handle, const Flare* flare, const Transform* transform, bool directional,
    const ColorRGBAf& color, float brightness, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    // A handle outside the table, such as -1 for an owner without a slot, is ignored.
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    FlareEntry& entry = m_Flares[size_t(handle)];
    entry.color = color;
    entry.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.transform = transform != nullptr ? transform->GetInstanceID() : 0;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
    entry.directional = directional;
    // An update also marks the slot as used, so a handle passed to DeleteFlare must not be updated
    // afterwards.
    entry.used = true;
}

void FlareManager::DeleteFlare(int32_t handle)
{
    if (handle < 0 || size_t(handle) >= m_Flares.size())
        return;
    m_Flares[size_t(handle)].used = false;
}

void FlareManager::AddCamera(const Camera* camera)
{
    // try_emplace leaves an existing table in place, so adding a camera twice does not duplicate
    // it but restarts its fades from 0.
    dynamic_array<float>& fades = m_Cameras.try_emplace(FlareCameraKey(camera), kMemRenderer).first->second;
    fades.clear();
    fades.resize_initialized(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera* camera)
{
    m_Cameras.erase(FlareCameraKey(camera));
}

const dynamic_array<float>* FlareManager::GetFadeValues(const Camera* camera) const
{
    // find, not operator[], so that asking about an unregistered camera does not register it.
    auto found = m_Cameras.find(FlareCameraKey(camera));
    return found != m_Cameras.end() ? &found->second : nullptr;
}

dynamic_array<float>* FlareManager::GetFadeValues(const Camera* camera)
{
    auto found = m_Cameras.find(FlareCameraKey(camera));
    return found != m_Cameras.end() ? &found->second : nullptr;
}
