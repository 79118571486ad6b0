// Scene "particles" with --particles FILE (GL core and Vulkan): the independent reference of the
// sample game's particle level, drawn without the engine's particle renderer from the records its
// probe script read back and wrote (Tests/SampleGame/Managed/ParticleProbe.cs): each particle's
// quad worked out in double precision from its position, velocity, size and rotation and the
// camera by the view-aligned billboard (S wide, H tall when given, else S) and the stretched formulas, drawn as the sample-game scene
// draws its table (raw GL or the harness's own Vulkan path, its CPU rasterization, edge mask and
// check pixels; see SceneSampleGame.cpp for what lands in --out), over the camera's black. A
// system on the particle fixture shader ("Test/ParticleUnlit", a white texture times the vertex
// colour) shows each particle's own colour, one without a material the error colour. Where quads
// overlap the reference shows the nearest, so the records' overlapping quads must share a colour
// (the level's particles are all white) for the player's picture, drawn in order, to match.
//
// The file holds one record a line (the probe's log lines):
//
//     ps camera pos=X Y Z fov=F near=N far=R       once, first: a perspective camera looking along +z
//     ps particle SYSTEM I pos=X Y Z vel=X Y Z size=S rot=DEGREES color=R G B A [sizeY=H] [rot3=X Y]
//                                                  rot3: the billboard also turned about its x and y axes (degrees)
//     ps renderer SYSTEM count=N mode=Billboard|Stretch lengthScale=L velocityScale=V shader=Test/ParticleUnlit|none
//
// A system's particles (I counting from 0) come before its renderer line, whose count they must
// match. The file is untrusted: a record of another kind or shape, a field that is no finite
// number, a size, scale, colour or camera out of range, a count that does not match, another
// shader or a system named twice is refused with its line.
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneParticleRecords.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

namespace
{
constexpr double kParticleRecordsPi = 3.14159265358979323846;
// What the player draws for a renderer without a material.
constexpr double kParticleRecordsErrorColor[4] = {1.0, 0.0, 1.0, 1.0};
constexpr const char* kParticleRecordsShader = "Test/ParticleUnlit";
// Past these a record is no particle of a game a test could draw: refused rather than rasterized.
constexpr double kParticleRecordsLargest = 1e6;
constexpr size_t kParticleRecordsMostParticles = 100000;

// The fields of `line` split at spaces, each "key=" prefix checked and taken off.
class ParticleRecordFields
{
public:
    explicit ParticleRecordFields(const std::string& line)
    {
        std::istringstream stream(line);
        for (std::string field; stream >> field;)
            m_Fields.push_back(field);
    }

    size_t Count() const { return m_Fields.size(); }
    const std::string& At(size_t i) const { return m_Fields[i]; }

    // The field at `i` after `key` ("" for none), as a finite number within the bound.
    bool Number(size_t i, const char* key, double& out) const
    {
        if (i >= m_Fields.size())
            return false;
        const std::string& field = m_Fields[i];
        const std::string prefix(key);
        if (field.compare(0, prefix.size(), prefix) != 0 || field.size() == prefix.size())
            return false;
        const char* text = field.c_str() + prefix.size();
        char* end = nullptr;
        out = std::strtod(text, &end);
        return end == field.c_str() + field.size() && std::isfinite(out) && std::fabs(out) <= kParticleRecordsLargest;
    }

    bool Vector(size_t i, const char* key, ParticleVector& out) const
    {
        return Number(i, key, out[0]) && Number(i + 1, "", out[1]) && Number(i + 2, "", out[2]);
    }

    // The field at `i` after `key`, as text.
    bool Text(size_t i, const char* key, std::string& out) const
    {
        const std::string prefix(key);
        if (i >= m_Fields.size() || m_Fields[i].compare(0, prefix.size(), prefix) != 0)
            return false;
        out = m_Fields[i].substr(prefix.size());
        return true;
    }

private:
    std::vector<std::string> m_Fields;
};

} // namespace

bool ReadParticleRecords(const std::string& path, ParticleRecords& records, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read the particles file " + path;
        return false;
    }
    bool haveCamera = false;
    size_t total = 0;
    std::set<std::string> names;
    ParticleRecordsSystem open;
    size_t number = 0;
    for (std::string line; std::getline(file, line);)
    {
        ++number;
        const std::string where = "particles line " + std::to_string(number) + ": ";
        const ParticleRecordFields fields(line);
        if (fields.Count() == 0)
            continue;
        if (fields.Count() < 2 || fields.At(0) != "ps")
        {
            error = where + "a record starts with \"ps camera\", \"ps particle\" or \"ps renderer\"";
            return false;
        }
        const std::string& kind = fields.At(1);
        if (kind == "camera")
        {
            if (haveCamera || total != 0 || !records.systems.empty())
            {
                error = where + "the camera comes once, before every particle";
                return false;
            }
            if (fields.Count() != 8 || !fields.Vector(2, "pos=", records.cameraPosition) || !fields.Number(5, "fov=", records.fieldOfView) ||
                !fields.Number(6, "near=", records.nearClip) || !fields.Number(7, "far=", records.farClip))
            {
                error = where + "a camera record is ps camera pos=X Y Z fov=F near=N far=R of finite numbers";
                return false;
            }
            if (!(records.fieldOfView > 0.0 && records.fieldOfView < 180.0) || !(records.nearClip > 0.0) ||
                !(records.farClip > records.nearClip))
            {
                error = where + "the camera's field of view lies outside (0, 180) or its clip planes are not 0 < near < far";
                return false;
            }
            haveCamera = true;
            continue;
        }
        if (!haveCamera)
        {
            error = where + "the camera record comes first";
            return false;
        }
        if (kind == "particle")
        {
            ParticleRecord particle;
            double index = 0;
            ParticleVector color {};
            // A particle of 3D size may name its height apart from its width, one of 3D rotation its
            // angles about x and y.
            const size_t count = fields.Count();
            const bool hasHeight = (count == 17 || count == 19) && fields.Number(16, "sizeY=", particle.sizeY);
            const size_t turnAt = hasHeight ? 17 : 16;
            particle.rotation3D = count == turnAt + 2 && fields.Number(turnAt, "rot3=", particle.rotationXDegrees) &&
                fields.Number(turnAt + 1, "", particle.rotationYDegrees);
            const size_t expected = 16 + (hasHeight ? 1 : 0) + (particle.rotation3D ? 2 : 0);
            if (count != expected || !fields.Number(3, "", index) || !fields.Vector(4, "pos=", particle.position) ||
                !fields.Vector(7, "vel=", particle.velocity) || !fields.Number(10, "size=", particle.size) ||
                !fields.Number(11, "rot=", particle.rotationDegrees) || !fields.Vector(12, "color=", color) ||
                !fields.Number(15, "", particle.color[3]))
            {
                error = where + "a particle record is ps particle SYSTEM I pos=X Y Z vel=X Y Z size=S rot=R color=R G B A [sizeY=H] "
                    "[rot3=X Y]";
                return false;
            }
            if (!open.particles.empty() && open.name != fields.At(2))
            {
                error = where + "a particle of " + fields.At(2) + " before the renderer record of " + open.name;
                return false;
            }
            if (index != double(open.particles.size()))
            {
                error = where + "particle " + fields.At(3) + " where " + std::to_string(open.particles.size()) + " comes next";
                return false;
            }
            if (!hasHeight)
                particle.sizeY = particle.size;
            if (particle.size < 0.0 || particle.sizeY < 0.0)
            {
                error = where + "a negative size";
                return false;
            }
            for (int c = 0; c < 3; ++c)
                particle.color[c] = color[size_t(c)];
            for (const double channel : particle.color)
            {
                if (channel < 0.0 || channel > 255.0 || channel != std::floor(channel))
                {
                    error = where + "a colour channel is a whole number from 0 to 255";
                    return false;
                }
            }
            if (++total > kParticleRecordsMostParticles)
            {
                error = where + "more than " + std::to_string(kParticleRecordsMostParticles) + " particles";
                return false;
            }
            open.name = fields.At(2);
            open.particles.push_back(particle);
            continue;
        }
        if (kind == "renderer")
        {
            double count = 0;
            std::string mode;
            std::string shader;
            if (fields.Count() != 8 || !fields.Number(3, "count=", count) || !fields.Text(4, "mode=", mode) ||
                !fields.Number(5, "lengthScale=", open.lengthScale) || !fields.Number(6, "velocityScale=", open.velocityScale) ||
                !fields.Text(7, "shader=", shader))
            {
                error = where + "a renderer record is ps renderer SYSTEM count=N mode=M lengthScale=L velocityScale=V shader=S";
                return false;
            }
            if (shader != kParticleRecordsShader && shader != "none")
            {
                error = where + "the reference draws the " + std::string(kParticleRecordsShader) + " shader or none, not " + shader;
                return false;
            }
            open.vertexColors = shader == kParticleRecordsShader;
            if (!open.particles.empty() && open.name != fields.At(2))
            {
                error = where + "the renderer record of " + fields.At(2) + " after particles of " + open.name;
                return false;
            }
            if (count != double(open.particles.size()))
            {
                error = where + fields.At(2) + " has " + std::to_string(open.particles.size()) + " particle records, not " + fields.At(3);
                return false;
            }
            if (mode != "Billboard" && mode != "Stretch")
            {
                error = where + "the reference draws Billboard and Stretch particles only, not " + mode;
                return false;
            }
            if (!names.insert(fields.At(2)).second)
            {
                error = where + "a second renderer record of " + fields.At(2);
                return false;
            }
            open.name = fields.At(2);
            open.stretched = mode == "Stretch";
            records.systems.push_back(open);
            open = ParticleRecordsSystem();
            continue;
        }
        error = where + "no record kind " + kind;
        return false;
    }
    if (!haveCamera)
    {
        error = "the particles file holds no camera record";
        return false;
    }
    if (!open.particles.empty())
    {
        error = "the particles of " + open.name + " have no renderer record";
        return false;
    }
    return true;
}

namespace
{
ParticleVector Minus(const ParticleVector& a, const ParticleVector& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A particle's quad corners in world space, in the drawn order. The camera looks along +z with x
// right and y up, so its axes are the world's, shifted by its position. A billboard faces the view
// plane: half the size either way, turned by the angle. A stretched quad runs from the head back
// along the velocity by lengthScale × size plus velocityScale × speed, its half width across the
// motion as the camera sees it (in the plane of the camera, head and tail).
std::array<ParticleVector, 4> ParticleRecordCorners(const ParticleRecordsSystem& system, const ParticleRecord& particle,
    const ParticleVector& camera)
{
    const double half = 0.5 * particle.size;
    const double halfHeight = 0.5 * particle.sizeY;
    const ParticleVector& centre = particle.position;
    std::array<ParticleVector, 4> corners;
    if (!system.stretched && particle.rotation3D)
    {
        // Turned about z, then x, then y, each the other way round (Q = Ry(-y) Rx(-x) Rz(-z)), in
        // the camera's axes: right, up and its view direction.
        const double toRadians = kParticleRecordsPi / 180.0;
        const double z = particle.rotationDegrees * toRadians, x = particle.rotationXDegrees * toRadians,
                     y = particle.rotationYDegrees * toRadians;
        const double signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int k = 0; k < 4; ++k)
        {
            double v[3] = {signs[k][0] * half, signs[k][1] * halfHeight, 0.0};
            const double cz = std::cos(-z), sz = std::sin(-z);
            const double rz[3] = {v[0] * cz - v[1] * sz, v[0] * sz + v[1] * cz, v[2]};
            const double cx = std::cos(-x), sx = std::sin(-x);
            const double rx[3] = {rz[0], rz[1] * cx - rz[2] * sx, rz[1] * sx + rz[2] * cx};
            const double cy = std::cos(-y), sy = std::sin(-y);
            v[0] = rx[0] * cy + rx[2] * sy;
            v[1] = rx[1];
            v[2] = -rx[0] * sy + rx[2] * cy;
            corners[size_t(k)] = {centre[0] + v[0], centre[1] + v[1], centre[2] - v[2]};
        }
        return corners;
    }
    if (!system.stretched)
    {
        const double angle = particle.rotationDegrees * kParticleRecordsPi / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        const double signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int k = 0; k < 4; ++k)
        {
            const double a = signs[k][0] * half, b = signs[k][1] * halfHeight;
            corners[size_t(k)] = {centre[0] + a * c + b * s, centre[1] + b * c - a * s, centre[2]};
        }
        return corners;
    }
    const ParticleVector& v = particle.velocity;
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double stretch = (speed > 1e-15 ? system.lengthScale * particle.size / speed : 0.0) + system.velocityScale;
    const ParticleVector head = Minus(centre, camera);
    const ParticleVector tail = {head[0] - v[0] * stretch, head[1] - v[1] * stretch, head[2] - v[2] * stretch};
    double across[2] = {tail[1] * head[2] - tail[2] * head[1], tail[2] * head[0] - tail[0] * head[2]};
    const double length = std::hypot(across[0], across[1]);
    for (double& a : across)
        a = length > 1e-15 ? a / length * half : 0.0;
    const ParticleVector worldTail = {tail[0] + camera[0], tail[1] + camera[1], tail[2] + camera[2]};
    corners[0] = {centre[0] + across[0], centre[1] + across[1], centre[2]};
    corners[1] = {worldTail[0] + across[0], worldTail[1] + across[1], worldTail[2]};
    corners[2] = {worldTail[0] - across[0], worldTail[1] - across[1], worldTail[2]};
    corners[3] = {centre[0] - across[0], centre[1] - across[1], centre[2]};
    return corners;
}

// A trail's strip as one quad per segment, in world space: each segment widened by half the width
// either way across its direction as the camera sees it (the camera's x, y plane, the world's
// shifted). Segments of no length there add nothing. On a straight trail this is the strip the
// renderer builds; at bends its mitred joints differ from these overlapping quads.
std::vector<std::array<ParticleVector, 4>> ParticleTrailQuads(const ParticleRecordTrail& trail)
{
    std::vector<std::array<ParticleVector, 4>> quads;
    const double half = 0.5 * trail.width;
    for (size_t i = 1; i < trail.points.size(); ++i)
    {
        const ParticleVector& a = trail.points[i - 1];
        const ParticleVector& b = trail.points[i];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double length = std::hypot(dx, dy);
        if (length < 1e-12)
            continue;
        const double across[2] = {-dy / length * half, dx / length * half};
        quads.push_back({ParticleVector {a[0] + across[0], a[1] + across[1], a[2]},
            ParticleVector {b[0] + across[0], b[1] + across[1], b[2]}, ParticleVector {b[0] - across[0], b[1] - across[1], b[2]},
            ParticleVector {a[0] - across[0], a[1] - across[1], a[2]}});
    }
    return quads;
}

// The table of the sample-game scenes: the camera's node, and each particle's quad a mesh of its
// own in world space under one root node, in the error colour.
// With `inDrawOrder` each quad is slid along the rays from the camera through its corners (which
// leaves its picture unchanged) to a depth that falls with its place in the file, so that where
// quads overlap the one drawn last shows, as it does in a renderer that draws them in order
// without a depth test.
void BuildParticleRecordsTable(const ParticleRecords& records, bool inDrawOrder, bool tiled, SampleGameTable& table)
{
    table.fieldOfView = records.fieldOfView;
    table.nearClip = records.nearClip;
    table.farClip = records.farClip;
    for (int c = 0; c < 3; ++c)
        table.clear[c] = 0.0f;
    table.clear[3] = 1.0f;
    SampleGameTableTexture white;
    white.name = "white";
    white.width = 1;
    white.height = 1;
    white.rgba = {255, 255, 255, 255};
    table.textures.push_back(white);
    for (const ParticleRecordTexture& texture : records.textures)
    {
        SampleGameTableTexture added;
        added.name = "records " + std::to_string(table.textures.size());
        added.width = texture.width;
        added.height = texture.height;
        added.rgba = texture.rgba;
        table.textures.push_back(added);
    }

    SampleGameTableNode camera;
    camera.index = 0;
    camera.name = "Camera";
    for (int i = 0; i < 3; ++i)
        camera.position[i] = records.cameraPosition[size_t(i)];
    table.nodes.push_back(camera);
    table.cameraNode = 0;
    size_t total = records.backdrop.size();
    for (const ParticleRecordsSystem& system : records.systems)
    {
        total += system.particles.size();
        for (const ParticleRecordTrail& trail : system.trails)
            total += ParticleTrailQuads(trail).size();
    }
    const double nearest = records.nearClip + 0.05 * (records.farClip - records.nearClip);
    const double farthest = records.nearClip + 0.5 * (records.farClip - records.nearClip);
    size_t drawn = 0;
    // A backdrop quad spans depths: each corner is slid to the one depth of its place in the order.
    // The tiles never overlap one another, so they all share the first backdrop quad's place, and
    // the systems keep the same places with or without them.
    const std::vector<ParticleRecordQuad>& backdrop = tiled ? records.backdropTiles : records.backdrop;
    for (size_t q = 0; q < backdrop.size(); ++q)
    {
        const ParticleRecordQuad& quad = backdrop[q];
        SampleGameTableNode node;
        node.index = int32_t(table.nodes.size());
        node.name = (tiled ? "Backdrop tile " : "Backdrop ") + std::to_string(q);
        table.nodes.push_back(node);
        SampleGameTableMesh mesh;
        mesh.node = node.index;
        const double target = farthest - (farthest - nearest) * double(drawn) / double(std::max<size_t>(total, 1));
        if (!tiled || q + 1 == backdrop.size())
            drawn = tiled ? records.backdrop.size() : drawn + 1;
        for (const ParticleVector& corner : quad.corners)
        {
            const double cornerDepth = corner[2] - records.cameraPosition[2];
            const double slide = inDrawOrder && cornerDepth > 0.0 ? target / cornerDepth : 1.0;
            SampleGameTableVertex vertex;
            for (int axis = 0; axis < 3; ++axis)
                vertex.position[axis] =
                    records.cameraPosition[size_t(axis)] + (corner[size_t(axis)] - records.cameraPosition[size_t(axis)]) * slide;
            mesh.vertices.push_back(vertex);
        }
        mesh.indices = {0, 1, 2, 0, 2, 3};
        for (int c = 0; c < 4; ++c)
            mesh.color[c] = quad.color[c] / 255.0;
        table.meshes.push_back(mesh);
    }
    for (const ParticleRecordsSystem& system : records.systems)
    {
        for (size_t p = 0; p < system.particles.size(); ++p)
        {
            SampleGameTableNode node;
            node.index = int32_t(table.nodes.size());
            node.name = system.name + " " + std::to_string(p);
            table.nodes.push_back(node);
            SampleGameTableMesh mesh;
            mesh.node = node.index;
            const ParticleRecord& particle = system.particles[p];
            const double depth = particle.position[2] - records.cameraPosition[2];
            const double target = farthest - (farthest - nearest) * double(drawn) / double(std::max<size_t>(total, 1));
            double slide = 1.0;
            if (inDrawOrder && depth > 0.0)
                slide = target / depth;
            ++drawn;
            // The corners run upper left, upper right, lower right, lower left of the texture's
            // rectangle.
            const double cornerUV[4][2] = {{particle.uv[0], particle.uv[3]}, {particle.uv[2], particle.uv[3]},
                {particle.uv[2], particle.uv[1]}, {particle.uv[0], particle.uv[1]}};
            size_t cornerIndex = 0;
            for (const ParticleVector& corner : ParticleRecordCorners(system, particle, records.cameraPosition))
            {
                // A quad turned out of the view plane spans depths: each corner is slid to the one
                // depth, so that the quad lies wholly in its place in the order.
                const double cornerDepth = corner[2] - records.cameraPosition[2];
                if (inDrawOrder && particle.rotation3D && cornerDepth > 0.0)
                    slide = target / cornerDepth;
                SampleGameTableVertex vertex;
                for (int axis = 0; axis < 3; ++axis)
                    vertex.position[axis] = records.cameraPosition[size_t(axis)] +
                        (corner[size_t(axis)] - records.cameraPosition[size_t(axis)]) * slide;
                vertex.uv[0] = cornerUV[cornerIndex][0];
                vertex.uv[1] = cornerUV[cornerIndex][1];
                ++cornerIndex;
                mesh.vertices.push_back(vertex);
            }
            mesh.indices = {0, 1, 2, 0, 2, 3};
            if (system.texture >= 0 && size_t(system.texture) < records.textures.size())
                mesh.texture = 1 + size_t(system.texture);
            for (int c = 0; c < 4; ++c)
                mesh.color[c] = system.vertexColors ? system.particles[p].color[c] / 255.0 : kParticleRecordsErrorColor[c];
            table.meshes.push_back(mesh);
        }
        for (size_t t = 0; t < system.trails.size(); ++t)
        {
            const ParticleRecordTrail& trail = system.trails[t];
            for (const std::array<ParticleVector, 4>& quad : ParticleTrailQuads(trail))
            {
                SampleGameTableNode node;
                node.index = int32_t(table.nodes.size());
                node.name = system.name + " trail " + std::to_string(t);
                table.nodes.push_back(node);
                SampleGameTableMesh mesh;
                mesh.node = node.index;
                const double target = farthest - (farthest - nearest) * double(drawn) / double(std::max<size_t>(total, 1));
                ++drawn;
                for (const ParticleVector& corner : quad)
                {
                    const double cornerDepth = corner[2] - records.cameraPosition[2];
                    const double slide = inDrawOrder && cornerDepth > 0.0 ? target / cornerDepth : 1.0;
                    SampleGameTableVertex vertex;
                    for (int axis = 0; axis < 3; ++axis)
                        vertex.position[axis] = records.cameraPosition[size_t(axis)] +
                            (corner[size_t(axis)] - records.cameraPosition[size_t(axis)]) * slide;
                    mesh.vertices.push_back(vertex);
                }
                mesh.indices = {0, 1, 2, 0, 2, 3};
                for (int c = 0; c < 4; ++c)
                    mesh.color[c] = system.vertexColors ? trail.color[c] / 255.0 : kParticleRecordsErrorColor[c];
                table.meshes.push_back(mesh);
            }
        }
    }
}

struct ParticleRecordsState
{
    SampleGameTable table;
    SampleGameClipScene clip;
    std::vector<float> vertices;
    ComparedImage rasterized;
};
ParticleRecordsState g_ParticleRecords;

bool RunParticleRecords(GfxSceneContext& context)
{
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("particles: --particles draws on glcore and vulkan only\n");
        return false;
    }
    ParticleRecords records;
    std::string error;
    if (!ReadParticleRecords(context.particlesPath, records, error))
    {
        context.Log("particles: %s\n", error.c_str());
        return false;
    }
    return PrepareParticleRecordsReference(context, records, false);
}
} // namespace

bool PrepareParticleRecordsReference(GfxSceneContext& context, const ParticleRecords& records, bool inDrawOrder)
{
    ParticleRecordsState& state = g_ParticleRecords;
    state = ParticleRecordsState();
    const bool tiled = !records.backdropTiles.empty();
    BuildParticleRecordsTable(records, inDrawOrder, tiled, state.table);
    ProjectSampleGameTable(state.table, context.width, context.height, state.clip);
    state.vertices = SampleGameGPUVertices(state.clip, false);
    ComparedImage edges;
    if (tiled)
    {
        SampleGameTable untiled;
        SampleGameClipScene untiledClip;
        BuildParticleRecordsTable(records, inDrawOrder, false, untiled);
        ProjectSampleGameTable(untiled, context.width, context.height, untiledClip);
        edges = SampleGameEdgeMask(untiledClip);
    }
    else
        edges = SampleGameEdgeMask(state.clip);
    std::vector<SampleGameCheckPixel> checks;
    state.rasterized = RasterizeSampleGame(state.table, state.clip, SampleGameMeshOutlines(state.clip), checks);
    context.Log("particles: %zu systems, %zu quads at %dx%d\n", records.systems.size(), state.table.meshes.size(), context.width,
        context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", edges) ||
        !WriteSampleGameChecks(context.outFolder + "/checks.txt", checks, context, "particles"))
    {
        context.Log("particles: cannot write edges.png or checks.txt into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

void ReleaseParticleRecordsReference()
{
    g_ParticleRecords = ParticleRecordsState();
}

bool DrawParticleRecordsGL(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameGL(context, "particles",
        SampleGameUnlitReferenceDraw(g_ParticleRecords.table, g_ParticleRecords.clip, g_ParticleRecords.vertices), image);
}

bool DrawParticleRecordsVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameVulkan(context, "particles",
        SampleGameUnlitReferenceDraw(g_ParticleRecords.table, g_ParticleRecords.clip, g_ParticleRecords.vertices), image);
}

bool RasterizedParticleRecords(GfxSceneContext&, ComparedImage& image)
{
    image = g_ParticleRecords.rasterized;
    return !image.rgba.empty();
}

// Not in the scene table: the harness picks it for "particles" when --particles names a file.
extern const GfxScene kSceneParticleRecords;
const GfxScene kSceneParticleRecords = {"particles",
    "the sample game's particle level drawn from its probe's read-back records (--particles FILE) by raw GL or the harness's "
    "own Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunParticleRecords, &DrawParticleRecordsGL, &RasterizedParticleRecords, nullptr, &RasterizedParticleRecords, false, false,
    &DrawParticleRecordsVulkan};
