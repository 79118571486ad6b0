#pragma once
// The Vulkan twins of the GL scenes' fixture programs, made through the device from program blobs
// of SPIR-V compiled at build time, with the parameter tables the shader compiler would write for
// them (constant buffers by binding word, members by name and offset).
class GfxDevice;
class GpuProgram;
struct GpuProgramCreationRecord;

/// "Test/Unlit": the built-in quelt_ObjectToWorld and quelt_MatrixVP (set 0) and _Color (set 2).
/// The record (new, the caller's to delete) holds the tables; null when the device refuses it.
GpuProgram* MakeVulkanUnlitProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
