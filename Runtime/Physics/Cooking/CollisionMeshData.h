#pragma once
// What the kit cooks from a mesh: its welded positions, one triangle list of 16-bit indices over
// every sub-mesh in order (strips turned into lists), and each input vertex's welded vertex. The
// mesh is checked on the way (CPU data kept, finite positions, at most 65535 vertices, triangle
// topologies, indices inside the buffer and below the vertex count) and every refusal is reported
// as an error naming the mesh (Mesh::DescribeForLog). Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Mesh;
struct Vector3f;

/// False after a report (a mesh without vertices gives false without one); the arrays then hold
/// whatever was written and must not be used.
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
    dynamic_array<uint16_t>& remap);
