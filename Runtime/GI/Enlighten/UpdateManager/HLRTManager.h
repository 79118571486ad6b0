#pragma once
// The engine's update manager for the GI kit: the kit's multithreaded update manager whose system
// factory makes AtlasedSystems, allocated and released through the kit's allocator. Everything
// else (commands, solve steps, convergence, update counts) is the kit's, see
// MultithreadCpuUpdateManager.h.
//
//     HLRTManager* manager = CreateHLRTManager(properties);   // null when the allocator fails
//     ...
//     manager->FlushCommands();
//     manager->Release();
//
// Created, flushed and released on the main thread.
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"

class HLRTManager final : public Enlighten::MultithreadCpuUpdateManager
{
public:
    /// Destroys the manager (its command thread and thread group stopped, its systems released)
    /// and frees it through the kit allocator; null is ignored by the free function below.
    void Release() override;

private:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties);
    ~HLRTManager() override = default;
    /// An AtlasedSystem from the kit allocator ("AtlasedSystem"), or null.
    Enlighten::CpuSystem* CreateSystemObject() override;

    friend HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
};

/// A manager built from the properties (its command thread started, its thread group started on
/// that thread); null when the kit allocator fails.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
/// Releases the manager; null is ignored.
void ReleaseHLRTManager(HLRTManager* manager);
