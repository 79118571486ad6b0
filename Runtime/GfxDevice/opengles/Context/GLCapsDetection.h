#pragma once
// The rules of the GL capability query that need no GL call: the level clamp, the version string,
// the GPU family, the low-tier renderers, immutable texture storage, the GPU program types, the
// video-memory floor and the PCI identifiers from the kernel. QueryGLCaps applies them to what the
// context answers. Pure functions (the PCI reader reads two files), any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

struct GpuCapabilitiesGLES;
struct GLExtensionQuery;

/// The level that a context reporting `major`.`minor` really runs for a requested `level`.
int32_t ClampGLContextLevel(int32_t level, int32_t major, int32_t minor);

/// What the GL_VERSION string says.
struct GLVersionInfo
{
    /// The number after "OpenGL ES"; 0 for a desktop version string.
    int32_t esMajorVersion = 0;
    /// The driver's own text after the ES version number; "n/a" when there is none.
    core::string driverVersion;
    /// The string itself when it starts with the word "OpenGL", else "OpenGL " and the string.
    core::string deviceVersion;
};
GLVersionInfo ParseGLVersionString(const char* version);

/// Sets the GPU family flags of `gles` from the renderer and vendor strings (case-sensitive
/// substring tests) and the flags derived from them; a flag whose rule does not match is cleared.
void DetectGLGpuFamily(const char* renderer, const char* vendor, GpuCapabilitiesGLES& gles);
/// Whether the renderer is one of the low-tier GPUs (graphics tier 0 on ES 2.0).
bool IsLowTierRenderer(const core::string& renderer);
/// Whether textures get immutable storage.
bool HasTextureStorage(int32_t esMajorVersion, int32_t level, bool forceClamped, const GLExtensionQuery& hasExtension);
/// The GPU program types a context of `level` accepts, in order; answers their count (at most 3).
int32_t GetGLGpuProgramTypes(int32_t level, int32_t (&types)[3]);
/// The video memory to report: 512 when nothing is known (0 or less), at least 128.
float ClampGLVideoMemoryMB(int64_t reportedMB);

struct GpuPciIds
{
    int32_t vendorID = 0;
    int32_t deviceID = 0;
};
/// The PCI identifiers of the first DRM card; an identifier whose file cannot be read is 0.
GpuPciIds ReadGPUPciIds();
/// ReadGPUPciIds on the given files (hexadecimal text, one line).
GpuPciIds ReadGPUPciIdsFrom(const char* deviceFile, const char* vendorFile);
