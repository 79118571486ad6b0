#pragma once
// The GL capability query: once per device initialisation, right after the entry points are
// loaded, it interrogates the current context and fills the shared capabilities and their GL
// section, which every GL operation consults instead of asking GL again. Device thread.
#include <cstdint>

class GLApiWrapper;

/// Fills GetGpuCapabilities() (and its GL section) for the context current on the calling thread,
/// created at that level.
void QueryGLCaps(GLApiWrapper& api, int32_t level);
