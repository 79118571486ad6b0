#pragma once
// The primitive meshes of the built-in resources file, under the names GameObject primitive
// creation asks for ("Cube.fbx", "New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx",
// "New-Plane.fbx", "Quad.fbx"), each with positions, normals, tangents and uv0, one sub-mesh of
// 16-bit triangles, every triangle wound clockwise seen from outside:
//   cube      side 1, centred: 24 vertices (4 a face, flat normals), 12 triangles, each face's uv
//             (0, 0) to (1, 1);
//   sphere    radius 0.5: 24 segments by 16 rings of latitude;
//   capsule   height 2 along y, radius 0.5: the sphere's halves 1 apart, joined by a band;
//   cylinder  height 2 along y, radius 0.5: 24 side segments and two flat caps;
//   plane     10 x 10 in x and z facing +y: 11 x 11 vertices 1 apart, 200 triangles;
//   quad      1 x 1 in x and y facing -z: 4 vertices, 2 triangles.
// Test programs and tools only; main thread, engine core started, classes registered.
#include <cstdint>
#include <string>
#include <vector>

struct SerializedFileFixture;

/// One primitive's geometry as written.
struct BuiltinPrimitiveGeometry
{
    /// x y z per vertex.
    std::vector<float> positions;
    std::vector<float> normals;
    /// x y z w per vertex (w the sign of the bitangent).
    std::vector<float> tangents;
    /// u v per vertex.
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
};

/// The geometry of the mesh of that built-in name; empty for another name.
BuiltinPrimitiveGeometry MakeBuiltinPrimitiveGeometry(const std::string& name);

/// A capsule along y as the built-in one is made (its rings and segments), of any radius and
/// height (caps included; a height below twice the radius gives the sphere of that radius).
BuiltinPrimitiveGeometry MakeCapsuleGeometry(float radius, float height);

/// The names of the six meshes, as primitive creation looks them up.
const std::vector<std::string>& BuiltinPrimitiveMeshNames();

/// Adds the six meshes at their built-in local identifiers. False with `error` set when a name has
/// no identifier in the built-in table.
bool AddBuiltinPrimitiveMeshes(SerializedFileFixture& fixture, std::string& error);
