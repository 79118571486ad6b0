/*
 * Builds a fixed table of small canvases in memory and writes one binary file per entry into a
 * folder. WriteCanvasFuzzSeeds lays out a file as a flags byte, a renderer count byte, the meshes
 * through WriteMesh and then eight bytes per renderer, with SeedBytes collecting the stream. The
 * number of meshes is not stored, so each entry lists four of them, used or not.
 */
#include "Tests/ShaderFixtures/CanvasFuzzSeeds.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
class SeedBytes
{
public:
    void U8(uint32_t value) { m_Bytes.push_back(uint8_t(value)); }
    // Low byte first. U8 keeps the low eight bits, so 60000 (0xEA60) is stored as 60 EA.
    void U16(uint32_t value)
    {
        U8(value & 0xFF);
        U8(value >> 8);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

struct SeedMesh
{
    uint32_t quads;
    uint32_t subMeshes;
    // Ranges and indices that reach past the mesh.
    bool hostile;
};

// The fields stand in the order of their bytes in the file, so a row of the seed table reads like
// the stored record.
struct SeedRenderer
{
    uint8_t mesh, material, texture, alpha, flags, x, y, group;
};

struct CanvasSeed
{
    const char* name;
    uint8_t canvasFlags;
    std::vector<SeedMesh> meshes;
    std::vector<SeedRenderer> renderers;
};

void WriteMesh(SeedBytes& out, const SeedMesh& mesh)
{
    const uint32_t vertices = mesh.quads * 4;
    const uint32_t indices = mesh.quads * 6;
    out.U16(vertices);
    out.U16(indices);
    out.U8(mesh.subMeshes);
    // Quads are shared out evenly: nine quads in nine sub-meshes give one each, so sub-mesh 8
    // starts at index 48 and vertex 32. The test keeps a mesh without sub-meshes from dividing by
    // zero.
    const uint32_t perSub = mesh.subMeshes != 0 ? mesh.quads / mesh.subMeshes : 0;
    for (uint32_t s = 0; s < mesh.subMeshes; ++s)
    {
        out.U16(mesh.hostile ? 60000 : s * perSub * 6);
        out.U16(mesh.hostile ? indices * 3 : perSub * 6);
        out.U16(mesh.hostile ? 0 : s * perSub * 4);
        out.U16(mesh.hostile ? 65535 : perSub * 4);
    }
    for (uint32_t q = 0; q < mesh.quads; ++q)
    {
        // In the hostile mesh of two quads the indices lie between 5000 and 5003, while only eight
        // vertices follow.
        const uint32_t base = mesh.hostile ? 5000 : q * 4;
        for (uint32_t corner : {0u, 1u, 2u, 2u, 3u, 0u})
            out.U16(base + corner);
    }
    for (uint32_t v = 0; v < vertices; ++v)
    {
        // Quads stand in a row, one unit apart: the corners of quad 1 are (2, 0), (2, 1), (3, 1)
        // and (3, 0).
        out.U8((v / 4) * 2 + (v % 4 == 2 || v % 4 == 3 ? 1 : 0));
        out.U8(v % 4 == 1 || v % 4 == 2 ? 1 : 0);
    }
}
} // namespace

bool WriteCanvasFuzzSeeds(const std::string& folder, std::string& error)
{
    const SeedMesh quad {1, 1, false};
    const SeedMesh strip {8, 1, false};
    const SeedMesh split {9, 9, false};
    const SeedMesh hostile {2, 3, true};
    const CanvasSeed seeds[] = {
        {"two-images-side-by-side", 0, {quad, quad, quad, quad}, {{0, 0, 1, 255, 0, 0, 0, 255}, {0, 0, 1, 255, 0, 40, 0, 255}}},
        {"three-materials-overlapping", 0, {quad, strip, quad, quad},
            {{0, 0, 1, 255, 0, 0, 0, 255}, {1, 1, 2, 255, 0, 0, 0, 255}, {0, 2, 1, 200, 0, 1, 1, 128}, {1, 0, 1, 255, 0, 2, 0, 255}}},
        {"nine-sub-meshes", 0, {split, quad, quad, quad}, {{0, 0, 1, 255, 0, 0, 0, 255}}},
        {"nested-between", 0, {quad, quad, quad, quad},
            {{0, 0, 1, 255, 0, 0, 0, 255}, {0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 1, 255, 0, 0, 0, 255}}},
        {"clipped-and-culled-world", 1, {strip, quad, quad, quad},
            {{0, 0, 1, 255, 1, 0, 0, 255}, {0, 0, 1, 255, 4, 10, 10, 255}, {0, 1, 0, 0, 0, 20, 20, 255}}},
        {"all-channels-half-alpha", 0x3E | 0x40, {quad, strip, quad, quad}, {{0, 0, 1, 255, 0, 0, 0, 255}, {1, 0, 1, 255, 8, 3, 3, 255}}},
        {"zero-alpha", 0x80, {quad, quad, quad, quad}, {{0, 0, 1, 255, 0, 0, 0, 255}}},
        {"hostile-ranges", 0, {hostile, quad, quad, quad}, {{0, 0, 1, 255, 0, 0, 0, 255}, {0, 1, 0x85, 255, 1, 9, 9, 77}}},
    };
    std::error_code failure;
    // This overload reports through `failure` instead of throwing. The code is not looked at: a
    // folder that could not be made shows up when the file inside it does not open.
    std::filesystem::create_directories(folder, failure);
    for (const CanvasSeed& seed : seeds)
    {
        SeedBytes out;
        out.U8(seed.canvasFlags);
        out.U8(uint32_t(seed.renderers.size()));
        for (const SeedMesh& mesh : seed.meshes)
            WriteMesh(out, mesh);
        for (const SeedRenderer& r : seed.renderers)
            for (uint8_t byte : {r.mesh, r.material, r.texture, r.alpha, r.flags, r.x, r.y, r.group})
                out.U8(byte);
        const std::string path = folder + "/" + seed.name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.Bytes().data()), std::streamsize(out.Bytes().size()));
        if (!file)
        {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}
