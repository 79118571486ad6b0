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
/// "Test/Lit": quelt_ObjectToWorld, quelt_MatrixVP and _MainTex_ST (set 0), _MainTex (set 1) and the
/// material block _Tint, _LightDir, _Intensity with _Mode (set 2).
GpuProgram* MakeVulkanLitProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
/// "Test/Instanced": quelt_MatrixVP and quelt_BaseInstanceID (set 0, binding 0) and the instancing
/// block of 128 quelt_ObjectToWorldArray matrices (set 0, binding 1).
GpuProgram* MakeVulkanInstancedProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
/// "Test/BuiltinValues": a triangle from the vertex index, coloured by the built-in "_Time" and
/// "_Color" of one block in set 2.
GpuProgram* MakeVulkanBuiltinValuesProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
/// "Test/MeshCube", "Test/MeshCubeRow" and "Test/MeshDefaults": the mesh scene's stages, which read
/// vertex channels only (no tables).
GpuProgram* MakeVulkanMeshCubeProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
GpuProgram* MakeVulkanMeshCubeRowProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
GpuProgram* MakeVulkanMeshDefaultsProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
/// "Test/Broken": a blob whose fragment stage runs past its end, which the device refuses before
/// any Vulkan call; null, with the record, as for a program that did not compile.
GpuProgram* MakeVulkanBrokenProgram(GfxDevice& device, GpuProgramCreationRecord*& record);
