#pragma once
// What the device layer asks of the deferred-shading and shadows subsystem, which stands above it:
// whether shadows (device and quality settings) and motion vectors (the motion-vector pass's
// shader is loaded and supported) are available. Until that subsystem installs its answers both
// are false. Any thread.

struct RenderingSupportServices
{
    bool (*m_SupportsShadows)();
    bool (*m_SupportsMotionVectors)();
};

/// Installs the services (kept, not copied); null restores the defaults.
void SetRenderingSupportServices(const RenderingSupportServices* services);
bool SupportsShadows();
bool SupportsMotionVectors();
