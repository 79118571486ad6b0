// Scene "animated-character" (GL core and Vulkan): the independent reference of one frame of the
// sample game's animated character level, drawn from the table its writer exports (--table FILE,
// Tests/SampleGame/SampleGameCharacter.h) and the poses the game's driver logged (--poses FILE, the
// player's log; --frame N picks the frame). The harness composes the four bones' world matrices
// from the logged local poses through the rest of the chain in double precision, skins the tube's
// vertices itself with their two weights and the bind poses, and hands the skinned triangles,
// the character's camera and the unlit material (white texture times the colour) to the sample
// game's reference draw. The device is left alone.
//
// What it writes into --out:
// - frame.png: that picture, drawn by raw GL (--device glcore) or by the harness's own Vulkan
//   path (--device vulkan);
// - reference.png: the same triangles rasterized on the CPU by the harness's code;
// - edges.png: white where a pixel's centre lies within one pixel of a projected triangle edge.
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"
#include "Tests/SampleGame/Tests/SampleCharacterEvaluation.h"

namespace
{
constexpr const char* kScene = "animated-character";
constexpr const char* kSkinnedBones[] = {"Hip", "Spine", "Chest", "Head"};

struct AnimatedCharacterState
{
    SampleGameTable table;
    SampleGameClipScene scene;
    std::vector<float> vertices;
    ComparedImage rasterized;
};
AnimatedCharacterState g_AnimatedCharacter;

// Column-major 4x4, as the table's bind poses.
using Matrix = std::array<double, 16>;

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[size_t(row + 4 * k)] * b[size_t(k + 4 * column)];
            out[size_t(row + 4 * column)] = sum;
        }
    return out;
}

Matrix LocalMatrix(const double (&position)[3], const CharacterQuaternion& rotation)
{
    const CharacterQuaternion q = NormalizeCharacterRotation(rotation);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Matrix m{};
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + w * z);
    m[2] = 2 * (x * z - w * y);
    m[4] = 2 * (x * y - w * z);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + w * x);
    m[8] = 2 * (x * z + w * y);
    m[9] = 2 * (y * z - w * x);
    m[10] = 1 - 2 * (x * x + y * y);
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
    m[15] = 1;
    return m;
}

bool ReadSceneFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream stream;
    stream << file.rdbuf();
    text = stream.str();
    return true;
}

struct LoggedLocalPose
{
    double position[3] = {};
    CharacterQuaternion rotation{0, 0, 0, 1};
    bool found = false;
};

// The frame's "pose" lines of the four bones; false with the reason logged.
bool ReadFramePoses(GfxSceneContext& context, const std::string& log, int32_t frame, LoggedLocalPose (&poses)[4])
{
    std::istringstream lines(log);
    const std::string prefix = "pose frame=" + std::to_string(frame) + " bone=";
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind(prefix, 0) != 0)
            continue;
        char bone[32] = {};
        LoggedLocalPose pose;
        int logged = 0;
        if (std::sscanf(line.c_str(), "pose frame=%d bone=%31s pos=(%lf,%lf,%lf) rot=(%lf,%lf,%lf,%lf)", &logged, bone,
                &pose.position[0], &pose.position[1], &pose.position[2], &pose.rotation[0], &pose.rotation[1], &pose.rotation[2],
                &pose.rotation[3]) != 9)
        {
            context.Log("%s: a pose line it cannot read: %s\n", kScene, line.c_str());
            return false;
        }
        for (size_t b = 0; b < std::size(kSkinnedBones); ++b)
            if (std::string(bone) == kSkinnedBones[b])
            {
                if (poses[b].found)
                {
                    context.Log("%s: frame %d logs %s twice\n", kScene, frame, bone);
                    return false;
                }
                pose.found = true;
                poses[b] = pose;
            }
    }
    for (size_t b = 0; b < std::size(kSkinnedBones); ++b)
        if (!poses[b].found)
        {
            context.Log("%s: frame %d logs no pose of %s\n", kScene, frame, kSkinnedBones[b]);
            return false;
        }
    return true;
}

// The skinned tube in the Character's space (the Character and its Body stand at the origin):
// each vertex moved by its two bones' world matrix times bind pose, by their weights.
bool SkinCharacter(GfxSceneContext& context, const CharacterTable& character, const LoggedLocalPose (&poses)[4],
    SampleGameTableMesh& mesh)
{
    // The chain above the skinned bones keeps its rest pose; the Root is the first bone line.
    Matrix world = LocalMatrix(character.bones[0].position, character.bones[0].rotation);
    Matrix skin[4];
    for (size_t b = 0; b < std::size(kSkinnedBones); ++b)
    {
        world = Multiply(world, LocalMatrix(poses[b].position, poses[b].rotation));
        const auto bind = character.bindposes.find(kSkinnedBones[b]);
        if (bind == character.bindposes.end())
        {
            context.Log("%s: the table has no bind pose of %s\n", kScene, kSkinnedBones[b]);
            return false;
        }
        skin[b] = Multiply(world, bind->second);
    }
    for (const CharacterVertexTable& vertex : character.vertices)
    {
        SampleGameTableVertex out;
        for (int i = 0; i < 2; ++i)
        {
            const Matrix& m = skin[vertex.bones[i]];
            for (int row = 0; row < 3; ++row)
                out.position[row] += vertex.weights[i] * (m[size_t(row)] * vertex.position[0] + m[size_t(row + 4)] * vertex.position[1] +
                                                             m[size_t(row + 8)] * vertex.position[2] + m[size_t(row + 12)]);
        }
        out.uv[0] = out.uv[1] = 0.5;
        mesh.vertices.push_back(out);
    }
    for (const auto& triangle : character.triangles)
        for (int32_t index : triangle)
            mesh.indices.push_back(uint32_t(index));
    return true;
}

bool RunAnimatedCharacter(GfxSceneContext& context)
{
    AnimatedCharacterState& state = g_AnimatedCharacter;
    state = AnimatedCharacterState();
    if (context.tablePath.empty() || context.posesPath.empty() || context.posesFrame < 0)
    {
        context.Log("%s: wants --table FILE, --poses FILE and --frame N\n", kScene);
        return false;
    }
    std::string tableText, log, error;
    CharacterTable character;
    if (!ReadSceneFile(context.tablePath, tableText) || !ReadCharacterTable(tableText, character, error))
    {
        context.Log("%s: cannot read the table %s: %s\n", kScene, context.tablePath.c_str(), error.c_str());
        return false;
    }
    if (!ReadSceneFile(context.posesPath, log))
    {
        context.Log("%s: cannot read the poses %s\n", kScene, context.posesPath.c_str());
        return false;
    }
    LoggedLocalPose poses[4];
    if (!ReadFramePoses(context, log, context.posesFrame, poses))
        return false;

    SampleGameTable& table = state.table;
    table.fieldOfView = character.fieldOfView;
    table.nearClip = character.nearPlane;
    table.farClip = character.farPlane;
    for (int i = 0; i < 4; ++i)
        table.clear[i] = float(character.background[i]);
    SampleGameTableNode camera;
    camera.index = 0;
    camera.name = "Character Camera";
    std::copy(character.cameraPosition, character.cameraPosition + 3, camera.position);
    std::copy(character.cameraRotation.begin(), character.cameraRotation.end(), camera.rotation);
    SampleGameTableNode body;
    body.index = 1;
    body.name = "Body";
    table.nodes = {camera, body};
    table.cameraNode = 0;
    SampleGameTableTexture white;
    white.name = "White";
    white.width = white.height = 4;
    white.rgba.assign(4 * 4 * 4, 255);
    table.textures.push_back(white);
    SampleGameTableMesh mesh;
    mesh.node = 1;
    std::copy(character.material, character.material + 4, mesh.color);
    if (!SkinCharacter(context, character, poses, mesh))
        return false;
    table.meshes.push_back(mesh);

    ProjectSampleGameTable(table, context.width, context.height, state.scene);
    state.vertices = SampleGameGPUVertices(state.scene, false);
    const ComparedImage edges = SampleGameEdgeMask(state.scene);
    std::vector<SampleGameCheckPixel> checks;
    state.rasterized = RasterizeSampleGame(table, state.scene, edges, checks);
    context.Log("%s: frame %d, %zu vertices, %zu triangles at %dx%d\n", kScene, context.posesFrame, mesh.vertices.size(),
        mesh.indices.size() / 3, context.width, context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", edges))
    {
        context.Log("%s: cannot write edges.png into %s\n", kScene, context.outFolder.c_str());
        return false;
    }
    return true;
}

SampleGameGPUDraw AnimatedCharacterDraw()
{
    return SampleGameUnlitReferenceDraw(g_AnimatedCharacter.table, g_AnimatedCharacter.scene, g_AnimatedCharacter.vertices);
}

bool DrawAnimatedCharacterGL(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameGL(context, kScene, AnimatedCharacterDraw(), image);
}

bool DrawAnimatedCharacterVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameVulkan(context, kScene, AnimatedCharacterDraw(), image);
}

bool RasterizedAnimatedCharacter(GfxSceneContext&, ComparedImage& image)
{
    image = g_AnimatedCharacter.rasterized;
    return !image.rgba.empty();
}
} // namespace

extern const GfxScene kSceneAnimatedCharacter;
const GfxScene kSceneAnimatedCharacter = {kScene,
    "one frame of the sample game's animated character: the tube skinned by the harness from the logged bone poses (--poses "
    "FILE, --frame N) and the writer's exported table (--table FILE), drawn by raw GL or the harness's own Vulkan path, with "
    "the CPU's rasterization of it and the edge mask",
    &RunAnimatedCharacter, &DrawAnimatedCharacterGL, &RasterizedAnimatedCharacter, nullptr, &RasterizedAnimatedCharacter, false,
    false, &DrawAnimatedCharacterVulkan};
