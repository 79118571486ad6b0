#pragma once
// Draws without a renderer: procedural draws without geometry (their vertices come from the
// programs), and immediate draws of a mesh's sub-meshes through the calling thread's device.
// Thread of the calling thread's device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class Matrix4x4f;
class Mesh;
struct MeshDrawBuffers;
struct Quaternionf;
struct Vector3f;

/// `vertexCount` vertices of `topology`, `instanceCount` times; instancing must be supported for
/// two or more instances ("Can't do instanced Graphics.DrawProcedural" otherwise).
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
/// A draw whose counts a compute buffer holds at `argumentOffset`.
void DrawProceduralIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset);

/// Draws sub-mesh `subMeshIndex` (clamped to the last one) from buffers prepared for the mesh.
void DrawMeshBuffers(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channelMask, int32_t subMeshIndex);
/// Prepares the mesh's buffers for `channelMask`, with the channels `additionalStreams` holds taken
/// from it when given (a renderer's additional vertex streams), then DrawMeshBuffers.
void DrawMeshSubMesh(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams = nullptr);
/// Draws sub-mesh `subMeshIndex` (-1: every sub-mesh in order) with `matrix` as the world matrix
/// (transform type 1), then gives the device its world matrix back.
void DrawMeshNow(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix);
/// The same with the world matrix built from a rotation and a position (transform type 0).
void DrawMeshNow(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation);
/// Draws sub-mesh 0; nothing for a mesh without index data.
void DrawMeshFirstSubMesh(uint32_t channelMask, Mesh& mesh);
