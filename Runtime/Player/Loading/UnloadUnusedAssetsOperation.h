#pragma once
// The unloading of unused assets as an operation of the preload queue: the preload thread closes
// the serialized files nothing references any more, then waits until the main thread has run the
// unload itself, so that no other load overlaps it. The scene loader queues one after a single
// scene load; "Resources.UnloadUnusedAssets" queues one on request.
//
// The unload itself belongs to the asset-unloading subsystem, which installs it as a hook; without
// it, integration unloads nothing.
//
// Threads: Perform on the preload thread; everything else on the main thread.
#include "Runtime/Player/Loading/PreloadManagerOperation.h"

/// Runs one complete unload of unused assets. Main thread.
using UnloadUnusedAssetsHook = void (*)(bool includeManagedReferences);
/// Installs the unload (null: integration unloads nothing). Main thread, start-up.
void SetUnloadUnusedAssetsHook(UnloadUnusedAssetsHook hook);
/// The installed unload, or null.
UnloadUnusedAssetsHook GetUnloadUnusedAssetsHook();

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    /// An operation allocated under `label` that will ask for managed references or not.
    UnloadUnusedAssetsOperation(MemLabelIdentifier label, bool includeManagedReferences);

    /// Closes the serialized files nothing references any more. Preload thread.
    void Perform() override;
    /// Holds the preload thread until this operation has been integrated.
    bool CanPerformWhileWaitingForIntegration() override { return false; }
    /// Runs the unload; progress 1.
    void IntegrateMainThread() override;

    bool GetIncludeManagedReferences() const { return m_IncludeManagedReferences; }

private:
    bool m_IncludeManagedReferences;
};

/// Creates and queues an unload (label Default); answers it with its creation reference, which
/// the caller releases. Main thread.
UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets(bool includeManagedReferences);
