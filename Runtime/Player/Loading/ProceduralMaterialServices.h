#pragma once
// Seam: what the preload step needs of the procedural-material system, which sits above the player
// and installs these functions when its system exists: whether it has work pending, its update, and
// the count of loads it keeps.
// Nothing installed (or a null member) means there is no system, and the step skips it.
//
// Services shape: the installer keeps the struct alive while it is installed.

struct ProceduralMaterialServices
{
    /// True while any of the system's pending counters is above 0. Main thread.
    bool (*m_IsBusy)() = nullptr;
    /// The system's update; `force` when the preload manager is forcing integration (shutdown). Main thread.
    void (*m_Update)(bool force) = nullptr;
    /// Counts one more asset load (every load operation's Perform). Preload thread.
    void (*m_CountLoad)() = nullptr;
};

/// Installs the services (null puts the default back). Main thread, start-up and shut-down.
void SetProceduralMaterialServices(const ProceduralMaterialServices* services);
/// The installed services, or null when there is no procedural-material system. Any thread.
const ProceduralMaterialServices* GetProceduralMaterialServices();
