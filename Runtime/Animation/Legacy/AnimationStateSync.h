#pragma once
// The legacy networking's view of an Animation component's states: the count (the list built
// first), and per state its enabled flag, weight and time. What a peer sends is untrusted: a count
// beyond the list is cut to it and values that are not finite are left out. Published by the
// Animation class's initialisation (label "Physics") and withdrawn by its clean-up. Main thread.
#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class AnimationStateSync : public AnimationSyncInterface
{
public:
    bool IsModulePresent() const override { return true; }
    int32_t GetStateCount(Component& animation) override;
    void FetchStates(Component& animation, AnimationStateSyncRecord* records, int32_t count) override;
    void ApplyStates(Component& animation, const AnimationStateSyncRecord* records, int32_t count) override;

    /// Makes and publishes the interface; withdraws and frees it.
    static void Publish();
    static void Withdraw();
};
