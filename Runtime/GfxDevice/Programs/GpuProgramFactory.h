#pragma once
// Turns a shader variant's program type and data into a device program. GLSL types 2 to 8 are
// made by the GL device when its context lists the type, type 25 by the Vulkan device; each of
// those devices installs its creation hook when it starts. The other known types (1, 9 to 24)
// belong to graphics APIs this player has no device for and give null quietly; anything else is
// not a program type and is reported. Any thread that may create programs.
#include <cstddef>
#include <cstdint>

class GpuProgram;
class GpuProgramParameters;

enum GpuProgramTypeRange : int32_t
{
    kGpuProgramTypeFirstGLSL = 2,
    kGpuProgramTypeLastGLSL = 8,
    kGpuProgramTypeLastOtherAPI = 24,
    kGpuProgramTypeVulkan = 25,
};

/// Makes a program of `type` from its data; null when it cannot.
using GpuProgramCreationHook = GpuProgram* (*)(int32_t type, const void* data, size_t size, GpuProgramParameters* parameters,
    const char* name, void* extra);

/// Installs the GL device's and the Vulkan device's creation (null removes it). Main thread, while
/// the device starts or stops.
void SetGLGpuProgramCreation(GpuProgramCreationHook hook);
void SetVulkanGpuProgramCreation(GpuProgramCreationHook hook);

/// The device program for `type` on the executing device, or null (with a warning for a number
/// that is no program type).
GpuProgram* CreateGpuProgramFromSource(int32_t type, const void* data, GpuProgramParameters* parameters, const char* name,
    size_t size, void* extra);
/// 1 when programs of `type` cannot be used on the calling thread's device, else 0.
int32_t IsGpuProgramTypeUnsupported(int32_t type);
