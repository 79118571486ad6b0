#pragma once
// The GL capability query: once per device initialisation, right after the entry points are
// loaded, it interrogates the current context and fills the shared capabilities and their GL
// section, which every GL operation consults instead of asking GL again. Device thread.
#include <cstdint>

class GLApiWrapper;
struct GpuCapabilities;
struct GpuCapabilitiesGLES;

/// Fills `caps` (and its GL section) for the context current on the calling thread. `level` holds
/// the requested level on entry and the level in force (clamped to the real context) on return.
/// Every GL call goes through `api`.
void QueryGLCaps(GLApiWrapper& api, GpuCapabilities& caps, int32_t& level);
/// The GL section the last query filled (null before the first).
GpuCapabilitiesGLES* GetQueriedGpuCapabilitiesGLES();
