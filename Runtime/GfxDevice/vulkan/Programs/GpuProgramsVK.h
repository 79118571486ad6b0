#pragma once
// Turns a program blob and its parameter description into a GraphicsProgramVK: checks that the
// device can run it, makes one shader module per stage, routes the shader expressions to
// specialization constants, derives the set layouts and the pipeline layout, and records the
// framebuffer inputs. Never answers null: a blob of 43 bytes or less gives an empty placeholder
// (status 0); anything the device or the program tables cannot hold (a missing feature, a stage
// range outside the blob or not a multiple of 4, a broken stream, a binding at 16 or more, a set
// at 4 or more, an expression slot past the expression count, stage code without a "main" of its
// stage, a descriptor or push-constant block the code uses that the layouts do not provide, an
// expression routed to a specialization constant that is not 32 bits wide) a
// placeholder with status 1, so that no pipeline is ever made over a mismatched layout.
//
// The fragment stage's first small uniform block becomes push constants when the device's mode
// allows it, unless the description gives that block to another stage as well.
//
// Blob (little-endian uint32): flags (bit 2: clip distances), then per stage s = 0..4 (vertex,
// fragment, hull, domain, geometry) the byte offset and byte size of its SMOL-V stream (0: absent).
// Runs on the thread that creates GPU programs.
#include <cstddef>
#include <cstdint>

class GpuProgram;
class GpuProgramParameters;
class GraphicsProgramVK;

constexpr size_t kVulkanProgramBlobHeaderSize = 44;
/// Blob flag: the program writes clip distances.
constexpr uint32_t kVulkanProgramBlobClipDistances = 1u << 2;
/// Texture dimension of a cube-map array.
constexpr int32_t kTextureDimensionCubeArray = 6;
/// Random-write target slots a program can name.
constexpr int32_t kMaxRandomWriteTargets = 8;

GpuProgram* CreateVulkanGpuProgram(const void* blob, size_t size, const GpuProgramParameters& parameters);

/// The second half of creation, on a program made from the blob's modules: expressions,
/// expression inputs, specialization, bindings, layouts. The program's own copy of the
/// parameters (`program.m_Parameters`) is read. False when the bindings cannot form valid
/// layouts (one binding number with two descriptor types, more descriptors than the device's
/// limits, a constant buffer above the uniform-buffer range) or a layout could not be created (reported); the caller then replaces the program by
/// a placeholder with status 1, since a pipeline needs every layout.
bool BuildVulkanProgramFromSPIRV(GraphicsProgramVK& program);

/// The program type 25 creation the Vulkan device installs into the GPU-program factory.
GpuProgram* CreateVulkanGpuProgramFromSource(int32_t type, const void* data, size_t size, GpuProgramParameters* parameters,
    const char* name, void* extra);
