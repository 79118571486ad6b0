/*
 * Builds the vertices and triangles of primitive shapes in code and stores them as meshes in a
 * serialized-file fixture. A table ties each resource name to a maker function, which appends to a
 * BuiltinPrimitiveGeometry through a GeometryBuilder; AddBuiltinPrimitiveMeshes then fills a
 * short-lived Mesh from the finished arrays for the fixture. Vertices must be appended before the
 * triangles that use them, because the builder reads their positions and normals back to settle
 * the winding. Makers may therefore give a triangle's corners in either direction, but their
 * normals must point outwards.
 */
#include "Tests/ShaderFixtures/BuiltinPrimitiveMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
using Vec3 = std::array<float, 3>;

constexpr float kRadius = 0.5f;
constexpr int kSegments = 24;
// Has to stay even: MakeRoundBody cuts a capsule at ring kRings / 2, which must be the equator.
constexpr int kRings = 16;
constexpr int kPlaneCells = 10;

Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Keeps a reference, so the geometry must outlive the builder. Vertex appends to all four vertex
// arrays each time, which keeps them parallel under one index.
class GeometryBuilder
{
public:
    explicit GeometryBuilder(BuiltinPrimitiveGeometry& geometry) : m_Geometry(geometry) {}

    uint16_t Vertex(const Vec3& position, const Vec3& normal, const Vec3& tangent, float u, float v)
    {
        // The vertex count before the append. It has to fit 16 bits; the largest mesh in the
        // table, the twice-split light sphere, has 320 faces of 3 vertices, so 960.
        const uint16_t index = uint16_t(m_Geometry.positions.size() / 3);
        m_Geometry.positions.insert(m_Geometry.positions.end(), position.begin(), position.end());
        m_Geometry.normals.insert(m_Geometry.normals.end(), normal.begin(), normal.end());
        // The bitangent, normal x tangent times w, runs along -v for every surface here.
        m_Geometry.tangents.insert(m_Geometry.tangents.end(), {tangent[0], tangent[1], tangent[2], -1.0f});
        m_Geometry.uvs.insert(m_Geometry.uvs.end(), {u, v});
        return index;
    }

    // Clockwise seen from outside: in this left-handed space (b - a) x (c - a) then points along
    // the surface's outward normal. A triangle of no area (at a pole) is left out.
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        const Vec3 pa = Position(a), pb = Position(b), pc = Position(c);
        const Vec3 face = Cross(Sub(pb, pa), Sub(pc, pa));
        // Compares the square of twice the area, so triangles whose doubled area is under 1e-6 go.
        // The tolerance matters at the bottom pole, where sin(pi) in floating point is not quite
        // zero and leaves the ring's vertices minutely apart.
        if (Dot(face, face) < 1e-12f)
            return;
        const Vec3 outward = Add(Add(Normal(a), Normal(b)), Normal(c));
        if (Dot(face, outward) < 0.0f)
            std::swap(b, c);
        m_Geometry.indices.insert(m_Geometry.indices.end(), {a, b, c});
    }

    // Corners in order around the quad.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        // Both triangles share the diagonal from a to c, so corners given crosswise would make
        // them overlap. At a pole one of the two has no area and the other remains.
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

private:
    Vec3 Position(uint16_t i) const { return {m_Geometry.positions[i * 3], m_Geometry.positions[i * 3 + 1], m_Geometry.positions[i * 3 + 2]}; }
    Vec3 Normal(uint16_t i) const { return {m_Geometry.normals[i * 3], m_Geometry.normals[i * 3 + 1], m_Geometry.normals[i * 3 + 2]}; }

    BuiltinPrimitiveGeometry& m_Geometry;
};

// A flat rectangle around `centre` facing `normal`, `up` its v direction; u runs along
// normal x up, which is to the right of a viewer looking at the face.
void AddFace(GeometryBuilder& builder, const Vec3& centre, const Vec3& normal, const Vec3& up, float halfWidth, float halfHeight)
{
    // `normal` and `up` must be unit length and at right angles, since the product serves as the
    // tangent without normalising. Normal (0, 0, -1) and up (0, 1, 0) give right (1, 0, 0).
    const Vec3 right = Cross(normal, up);
    uint16_t corners[4];
    for (int corner = 0; corner < 4; ++corner)
    {
        // The (u, v) pairs go round the rectangle as Quad needs: (0, 0), (1, 0), (1, 1), (0, 1).
        const float u = (corner == 1 || corner == 2) ? 1.0f : 0.0f;
        const float v = corner >= 2 ? 1.0f : 0.0f;
        const Vec3 position = Add(centre, Add(Scale(right, (u * 2.0f - 1.0f) * halfWidth), Scale(up, (v * 2.0f - 1.0f) * halfHeight)));
        corners[corner] = builder.Vertex(position, normal, right, u, v);
    }
    builder.Quad(corners[0], corners[1], corners[2], corners[3]);
}

void MakeCube(GeometryBuilder& builder)
{
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int face = 0; face < 6; ++face)
    {
        // face / 2 picks the axis and the remainder its sign: face 3 is axis 1 with -1, so the
        // normal is (0, -1, 0).
        const Vec3 normal = Scale(axes[face / 2], face % 2 == 0 ? 1.0f : -1.0f);
        // The y faces take z as up, since y is parallel to their normal and the cross product in
        // AddFace would be zero.
        const Vec3 up = face / 2 == 1 ? Vec3 {0, 0, 1} : Vec3 {0, 1, 0};
        AddFace(builder, Scale(normal, 0.5f), normal, up, 0.5f, 0.5f);
    }
}

// Rings of latitude from the top: ring i at polar angle pi i / rings, its centre raised by
// `lift` in the upper half (i < rings / 2, and the equator once) and lowered in the lower half.
// With a lift the equator is there twice, once for each half, and the band between joins them.
void MakeRoundBody(GeometryBuilder& builder, float lift, float height, float radius = kRadius)
{
    std::vector<std::vector<uint16_t>> rings;
    // Without lift one pass lays rings 0 to 16, 17 in all. With lift the first pass lays 0 to 8
    // around +lift and the second 8 to 16 around -lift, 18 in all.
    for (int half = 0; half < (lift > 0.0f ? 2 : 1); ++half)
    {
        const int first = lift > 0.0f ? half * kRings / 2 : 0;
        const int last = lift > 0.0f ? first + kRings / 2 : kRings;
        const float centreY = lift > 0.0f ? (half == 0 ? lift : -lift) : 0.0f;
        for (int i = first; i <= last; ++i)
        {
            const double theta = std::numbers::pi * i / kRings;
            std::vector<uint16_t> ring;
            // The last vertex sits on the first but has u = 1 instead of 0; sharing one vertex
            // would squeeze the whole texture backwards into the closing segment.
            for (int j = 0; j <= kSegments; ++j)
            {
                const double phi = 2.0 * std::numbers::pi * j / kSegments;
                const Vec3 normal = {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)), float(std::sin(theta) * std::sin(phi))};
                const Vec3 position = Add(Scale(normal, radius), Vec3 {0, centreY, 0});
                const Vec3 tangent = {float(-std::sin(phi)), 0.0f, float(std::cos(phi))};
                // `height` must be the full height for v to span 0 to 1: the built-in capsule's
                // top is at y = 0.5 + 0.5 = 1, and 1 / 2 + 0.5 = 1.
                ring.push_back(builder.Vertex(position, normal, tangent, float(j) / kSegments, position[1] / height + 0.5f));
            }
            rings.push_back(ring);
        }
    }
    // Rings are joined in the order they were laid, so a capsule's two equators, rings 8 and 9 of
    // the list, yield the straight band without a special case.
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int j = 0; j < kSegments; ++j)
            builder.Quad(rings[i][j], rings[i][j + 1], rings[i + 1][j + 1], rings[i + 1][j]);
}

// The caps get rim vertices of their own, because the side's normals there point outwards and the
// caps' along y; shared vertices would shade the edge as if it were round.
void MakeCylinder(GeometryBuilder& builder)
{
    constexpr float kHalfHeight = 1.0f;
    std::vector<uint16_t> top, bottom;
    for (int j = 0; j <= kSegments; ++j)
    {
        const double phi = 2.0 * std::numbers::pi * j / kSegments;
        const Vec3 normal = {float(std::cos(phi)), 0.0f, float(std::sin(phi))};
        const Vec3 tangent = {float(-std::sin(phi)), 0.0f, float(std::cos(phi))};
        const float u = float(j) / kSegments;
        top.push_back(builder.Vertex(Add(Scale(normal, kRadius), Vec3 {0, kHalfHeight, 0}), normal, tangent, u, 1.0f));
        bottom.push_back(builder.Vertex(Add(Scale(normal, kRadius), Vec3 {0, -kHalfHeight, 0}), normal, tangent, u, 0.0f));
    }
    for (int j = 0; j < kSegments; ++j)
        builder.Quad(top[j], top[j + 1], bottom[j + 1], bottom[j]);
    for (const float side : {1.0f, -1.0f})
    {
        const Vec3 normal = {0, side, 0};
        const uint16_t centre = builder.Vertex({0, side * kHalfHeight, 0}, normal, {1, 0, 0}, 0.5f, 0.5f);
        std::vector<uint16_t> rim;
        for (int j = 0; j <= kSegments; ++j)
        {
            const double phi = 2.0 * std::numbers::pi * j / kSegments;
            const float x = float(std::cos(phi)), z = float(std::sin(phi));
            rim.push_back(builder.Vertex({x * kRadius, side * kHalfHeight, z * kRadius}, normal, {1, 0, 0}, 0.5f + x * 0.5f, 0.5f + z * 0.5f));
        }
        for (int j = 0; j < kSegments; ++j)
            builder.Triangle(centre, rim[j], rim[j + 1]);
    }
}

void MakePlane(GeometryBuilder& builder)
{
    // Eleven vertices a side for ten cells. The index arithmetic below counts from 0, so the
    // geometry must be empty on entry.
    constexpr int kSide = kPlaneCells + 1;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            builder.Vertex({float(column) - kPlaneCells * 0.5f, 0.0f, float(row) - kPlaneCells * 0.5f}, {0, 1, 0}, {1, 0, 0},
                float(column) / kPlaneCells, float(row) / kPlaneCells);
    for (int row = 0; row < kPlaneCells; ++row)
        for (int column = 0; column < kPlaneCells; ++column)
        {
            // For row 2, column 3 the corner is 25 and the quad goes round the cell as 25, 36, 37,
            // 26.
            const uint16_t corner = uint16_t(row * kSide + column);
            builder.Quad(corner, uint16_t(corner + kSide), uint16_t(corner + kSide + 1), uint16_t(corner + 1));
        }
}

// The light volumes: shapes that enclose the unit sphere (the point light at range 1) and the
// unit cone's square base (the spot light), so that scaled by the light nothing it reaches lies
// outside them. Each face is flat, with its own vertices.
// A flat triangle facing away from `inside`.
void AddFlatTriangle(GeometryBuilder& builder, const Vec3& inside, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // The sign of the product depends on the order of the corners, so it is turned to point away
    // from `inside`, which must not lie in the triangle's plane: there the dot product is zero and
    // decides nothing.
    Vec3 normal = Cross(Sub(b, a), Sub(c, a));
    const Vec3 centre = Scale(Add(Add(a, b), c), 1.0f / 3.0f);
    if (Dot(normal, Sub(centre, inside)) < 0.0f)
        normal = Scale(normal, -1.0f);
    normal = Scale(normal, 1.0f / std::sqrt(Dot(normal, normal)));
    const Vec3 tangent = Sub(b, a);
    const Vec3 unitTangent = Scale(tangent, 1.0f / std::sqrt(Dot(tangent, tangent)));
    // C++ does not fix the order in which the three Vertex calls run, but each returned index
    // still belongs to its own corner.
    builder.Triangle(builder.Vertex(a, normal, unitTangent, 0.0f, 0.0f), builder.Vertex(b, normal, unitTangent, 1.0f, 0.0f),
        builder.Vertex(c, normal, unitTangent, 0.0f, 1.0f));
}

Vec3 Normalized(const Vec3& v)
{
    return Scale(v, 1.0f / std::sqrt(Dot(v, v)));
}

// An icosahedron on the unit sphere split `levels` times, its corners pushed back onto the sphere,
// then grown until every face lies outside the unit sphere.
void MakeLightSphere(GeometryBuilder& builder, int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vec3> corners = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
        {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3& corner : corners)
        corner = Normalized(corner);
    std::vector<std::array<Vec3, 3>> faces;
    const int indices[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4}, {11, 10, 2},
        {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10},
        {8, 6, 7}, {9, 8, 1}};
    for (const auto& face : indices)
        faces.push_back({corners[face[0]], corners[face[1]], corners[face[2]]});
    for (int level = 0; level < levels; ++level)
    {
        std::vector<std::array<Vec3, 3>> finer;
        for (const auto& face : faces)
        {
            // Each face becomes four, so two levels turn 20 faces into 80 and then 320.
            const Vec3 ab = Normalized(Add(face[0], face[1])), bc = Normalized(Add(face[1], face[2])), ca = Normalized(Add(face[2], face[0]));
            finer.push_back({face[0], ab, ca});
            finer.push_back({face[1], bc, ab});
            finer.push_back({face[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        faces.swap(finer);
    }
    // Becomes the distance from the origin to the closest face plane. Corners lie on the sphere
    // but flat faces cut inside it: for the unsplit icosahedron the distance is about 0.795, so it
    // grows by about 1.258 and its faces then just touch the sphere.
    float nearest = 1.0f;
    for (const auto& face : faces)
    {
        const Vec3 normal = Normalized(Cross(Sub(face[1], face[0]), Sub(face[2], face[0])));
        nearest = std::min(nearest, std::fabs(Dot(normal, face[0])));
    }
    const float grow = 1.0f / nearest;
    for (const auto& face : faces)
        AddFlatTriangle(builder, {0, 0, 0}, Scale(face[0], grow), Scale(face[1], grow), Scale(face[2], grow));
}

// Apex at the origin, the square base at z = 1 with half-side 1.
void MakeLightPyramid(GeometryBuilder& builder)
{
    const Vec3 apex = {0, 0, 0};
    // The apex would not do as the inside point: the planes of all four sides pass through it.
    const Vec3 inside = {0, 0, 0.5f};
    const Vec3 base[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int side = 0; side < 4; ++side)
        AddFlatTriangle(builder, inside, apex, base[side], base[(side + 1) % 4]);
    AddFlatTriangle(builder, inside, base[0], base[1], base[2]);
    AddFlatTriangle(builder, inside, base[0], base[2], base[3]);
}

struct PrimitiveMeshRow
{
    const char* name;
    void (*make)(GeometryBuilder&);
};

// Lambdas without captures convert to function pointers, which fits makers with extra arguments to
// the one signature. The rows drive the lookup by name, the list of names and the writing, so a
// new row reaches all three and needs an identifier in the built-in table.
const PrimitiveMeshRow kPrimitiveMeshRows[] = {
    {"Cube.fbx", &MakeCube},
    {"New-Sphere.fbx", [](GeometryBuilder& builder) { MakeRoundBody(builder, 0.0f, 2.0f * kRadius); }},
    {"New-Capsule.fbx", [](GeometryBuilder& builder) { MakeRoundBody(builder, 0.5f, 2.0f); }},
    {"New-Cylinder.fbx", &MakeCylinder},
    {"New-Plane.fbx", &MakePlane},
    {"Quad.fbx", [](GeometryBuilder& builder) { AddFace(builder, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0.5f, 0.5f); }},
    {"icosphere.fbx", [](GeometryBuilder& builder) { MakeLightSphere(builder, 2); }},
    {"icosahedron.fbx", [](GeometryBuilder& builder) { MakeLightSphere(builder, 0); }},
    {"pyramid.fbx", &MakeLightPyramid},
};

// Needs at least one vertex, which seeds both corners; i % 3 is the axis of entry i. The result is
// a centre and half sizes: the cube, from -0.5 to 0.5, gives centre 0 and extent 0.5.
AABB GeometryBounds(const BuiltinPrimitiveGeometry& geometry)
{
    Vec3 low = {geometry.positions[0], geometry.positions[1], geometry.positions[2]};
    Vec3 high = low;
    for (size_t i = 0; i < geometry.positions.size(); ++i)
    {
        low[i % 3] = std::min(low[i % 3], geometry.positions[i]);
        high[i % 3] = std::max(high[i % 3], geometry.positions[i]);
    }
    const Vec3 centre = Scale(Add(low, high), 0.5f);
    const Vec3 extent = Scale(Sub(high, low), 0.5f);
    return AABB(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extent[0], extent[1], extent[2]));
}
} // namespace

BuiltinPrimitiveGeometry MakeBuiltinPrimitiveGeometry(const std::string& name)
{
    BuiltinPrimitiveGeometry geometry;
    GeometryBuilder builder(geometry);
    for (const PrimitiveMeshRow& row : kPrimitiveMeshRows)
        if (name == row.name)
            row.make(builder);
    return geometry;
}

BuiltinPrimitiveGeometry MakeCapsuleGeometry(float radius, float height)
{
    BuiltinPrimitiveGeometry geometry;
    GeometryBuilder builder(geometry);
    // Radius 0.5 and height 2 give a lift of 0.5, as in the built-in capsule. Radius 1 and height
    // 1 would give -0.5, which is raised to 0, and the height used for v becomes 2 so that v still
    // ends at 1.
    MakeRoundBody(builder, std::max(0.5f * height - radius, 0.0f), std::max(height, 2.0f * radius), radius);
    return geometry;
}

const std::vector<std::string>& BuiltinPrimitiveMeshNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const PrimitiveMeshRow& row : kPrimitiveMeshRows)
            all.push_back(row.name);
        return all;
    }();
    return names;
}

bool AddBuiltinPrimitiveMeshes(SerializedFileFixture& fixture, std::string& error)
{
    for (const PrimitiveMeshRow& row : kPrimitiveMeshRows)
    {
        // Looked up before the mesh is created, so the early return leaves no mesh behind. Meshes
        // of earlier rows are in the fixture by then.
        const int64_t localIdentifier = BuiltinTableLocalIdentifier(row.name, error);
        if (localIdentifier == 0)
            return false;
        const BuiltinPrimitiveGeometry geometry = MakeBuiltinPrimitiveGeometry(row.name);
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // Named as the resource, without its extension.
        const std::string name = row.name;
        mesh->SetName(name.substr(0, name.rfind('.')).c_str());
        const uint32_t vertexCount = uint32_t(geometry.positions.size() / 3);
        // The casts rely on Vector3f being three packed floats and Vector4f four.
        mesh->SetVertices(reinterpret_cast<const Vector3f*>(geometry.positions.data()), vertexCount);
        mesh->SetNormals(reinterpret_cast<const Vector3f*>(geometry.normals.data()), vertexCount);
        mesh->SetTangents(reinterpret_cast<const Vector4f*>(geometry.tangents.data()), vertexCount);
        mesh->SetUVs(0, geometry.uvs.data(), 2, vertexCount);
        // The indices are passed as raw bytes: the cube's 36 indices make 72.
        dynamic_array<uint8_t> indices(kMemVertexData);
        indices.resize_uninitialized(geometry.indices.size() * sizeof(uint16_t));
        std::memcpy(indices.data(), geometry.indices.data(), indices.size());
        const AABB bounds = GeometryBounds(geometry);
        dynamic_array<SubMesh> subMeshes;
        SubMesh subMesh;
        subMesh.indexCount = uint32_t(geometry.indices.size());
        subMesh.vertexCount = vertexCount;
        subMesh.localAABB = bounds;
        subMeshes.push_back(subMesh);
        mesh->SetIndexData(indices, subMeshes);
        // Written again after SetIndexData, so the bounds hold whatever that call left there.
        mesh->GetGeometry().m_SubMeshes[0].localAABB = bounds;
        mesh->SetBounds(bounds);
        fixture.AddObject(*mesh, localIdentifier);
        DestroyObjectInstance(mesh);
    }
    return true;
}
