/*
 * Creates and frees the engine's update manager in the kit allocator's memory and supplies it with
 * AtlasedSystems.
 */
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"

#include <new>

#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace
{
constexpr const char* kHLRTManagerSource = "Runtime/GI/Enlighten/HLRTManager";
}

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties)
    : Enlighten::MultithreadCpuUpdateManager(properties)
{
}

HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties)
{
    // The alignment is raised to at least 16, and the constructor runs only when a block was
    // obtained.
    void* block = Geo::GeoAlignedMalloc(sizeof(HLRTManager), alignof(HLRTManager) < 16 ? 16 : alignof(HLRTManager),
        kHLRTManagerSource, __LINE__, "HLRTManager (properties)");
    return block != nullptr ? new (block) HLRTManager(properties) : nullptr;
}

void HLRTManager::Release()
{
    // Destroyed by hand because the memory came from GeoAlignedMalloc; nothing may touch the
    // object after the free.
    this->~HLRTManager();
    Geo::GeoFree(this, kHLRTManagerSource, __LINE__, "HLRTManager this");
}

void ReleaseHLRTManager(HLRTManager* manager)
{
    if (manager != nullptr)
        manager->Release();
}

Enlighten::CpuSystem* HLRTManager::CreateSystemObject()
{
    return Geo::GeoNew<AtlasedSystem>("AtlasedSystem");
}
