#pragma once
// The global shader state: the process's global property sheet (values every program may read
// when a pass's own sheet lacks them) and the player setting "graphicsJobs" as it was when the
// state was created, so that render-job decisions do not change under a running frame. Made on
// first use; the main thread writes the sheet, the device threads read it between frames.
#include "Runtime/GfxDevice/ShaderParameterSheet.h"

class GlobalShaderState
{
public:
    /// Copies the graphics-jobs setting of the loaded player settings (off before they load).
    GlobalShaderState();

    ShaderParameterSheet& GetGlobalSheet() { return m_GlobalSheet; }
    const ShaderParameterSheet& GetGlobalSheet() const { return m_GlobalSheet; }
    bool AreGraphicsJobsEnabled() const { return m_GraphicsJobs; }

private:
    ShaderParameterSheet m_GlobalSheet;
    bool m_GraphicsJobs;
};

/// The process's state, created on first call. Any thread once created; create it on the main
/// thread.
GlobalShaderState& GetGlobalShaderState();
/// Frees the state (the next call to GetGlobalShaderState makes a new one). Main thread, at
/// shutdown or between tests.
void DestroyGlobalShaderState();
