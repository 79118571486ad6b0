#pragma once
// What every render job is handed: the device it records into and a way back to its owner. The
// device that runs the jobs points each context at itself before the job and releases it after;
// the owner decides what release means (drop a reference, return it to a pool). The thread that
// executes the job.

class GfxDevice;

struct RenderJobContext
{
    /// The device the job records into; set by ExecuteRenderJobs before the job runs.
    GfxDevice* m_Device = nullptr;

    /// Called once after the job ran.
    virtual void Release() = 0;

protected:
    RenderJobContext() = default;
    /// Owners destroy contexts through their own type, never through this head.
    virtual ~RenderJobContext() = default;
};
