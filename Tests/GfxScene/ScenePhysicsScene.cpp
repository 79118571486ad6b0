// Scene "physics-scene" (GL core and Vulkan): the independent reference of the physics game's last
// frame, drawn without the engine from the table its writer exports (--table FILE, see
// Tests/PhysicsGame/PhysicsGameTable.h) and the poses of its bodies at that frame (--poses FILE):
// the floor's checker cells, every body, the stairs, the walker and the car as the game draws them
// (Tests/PhysicsGame/PhysicsGame.h: the camera, the colours, the meshes), each shape's triangles
// from the primitive meshes' own making, placed by the harness's double-precision matrices and
// drawn unlit as the sample-game scene draws its table (raw GL or the harness's own Vulkan path,
// its CPU rasterization, edge mask and check pixels; see SceneSampleGame.cpp for what lands in
// --out).
//
// The poses file holds one record a line, fields separated by '|', as the game logs them (its log
// prefix left off):
//
//     pose|NAME|PX|PY|PZ|QX|QY|QZ|QW     every body of the table and the car, by name
//     controller|PX|PY|PZ                 the walker's position
//
// The file is untrusted: a record of another kind, a missing or repeated name, a field that is no
// finite number or a rotation far from unit length is refused with its line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/PhysicsGame/PhysicsGameTable.h"
#include "Tests/ShaderFixtures/BuiltinPrimitiveMeshes.h"

namespace
{
constexpr double kPhysicsScenePi = 3.14159265358979323846;

struct PhysicsScenePose
{
    double position[3] = {};
    double rotation[4] = {0, 0, 0, 1};
};

struct PhysicsScenePoses
{
    std::map<std::string, PhysicsScenePose> bodies;
    bool hasController = false;
    double controller[3] = {};
};

bool PhysicsSceneNumbers(const std::vector<std::string>& fields, size_t first, size_t count, double* out)
{
    for (size_t i = 0; i < count; ++i)
    {
        const std::string& field = fields[first + i];
        char* end = nullptr;
        out[i] = std::strtod(field.c_str(), &end);
        if (field.empty() || end != field.c_str() + field.size() || !std::isfinite(out[i]))
            return false;
    }
    return true;
}

bool ReadPhysicsScenePoses(const std::string& path, PhysicsScenePoses& poses, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read the poses file " + path;
        return false;
    }
    size_t number = 0;
    for (std::string line; std::getline(file, line);)
    {
        ++number;
        const std::string where = "poses line " + std::to_string(number) + ": ";
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, '|');)
            fields.push_back(field);
        if (fields[0] == "controller")
        {
            if (fields.size() != 4 || !PhysicsSceneNumbers(fields, 1, 3, poses.controller))
            {
                error = where + "a controller record is controller|PX|PY|PZ of finite numbers";
                return false;
            }
            if (poses.hasController)
            {
                error = where + "a second controller record";
                return false;
            }
            poses.hasController = true;
            continue;
        }
        PhysicsScenePose pose;
        if (fields[0] != "pose" || fields.size() != 9 || fields[1].empty() || !PhysicsSceneNumbers(fields, 2, 3, pose.position) ||
            !PhysicsSceneNumbers(fields, 5, 4, pose.rotation))
        {
            error = where + "a record is pose|NAME|PX|PY|PZ|QX|QY|QZ|QW of finite numbers or controller|PX|PY|PZ";
            return false;
        }
        const double length = std::sqrt(pose.rotation[0] * pose.rotation[0] + pose.rotation[1] * pose.rotation[1] +
                                         pose.rotation[2] * pose.rotation[2] + pose.rotation[3] * pose.rotation[3]);
        if (std::fabs(length - 1.0) > 1e-3)
        {
            error = where + "the rotation of " + fields[1] + " is not of unit length";
            return false;
        }
        for (double& component : pose.rotation)
            component /= length;
        if (!poses.bodies.emplace(fields[1], pose).second)
        {
            error = where + "a second pose of " + fields[1];
            return false;
        }
    }
    return true;
}

// The table of the sample-game scenes, made from the physics game: nodes at the poses, each look a
// child node turned as the writer turns it, its mesh's vertices scaled into that node's space.
class PhysicsSceneTableBuilder
{
public:
    explicit PhysicsSceneTableBuilder(SampleGameTable& table) : m_Table(table)
    {
        SampleGameTableTexture white;
        white.name = "white";
        white.width = 1;
        white.height = 1;
        white.rgba = {255, 255, 255, 255};
        m_Table.textures.push_back(white);
    }

    int32_t Node(const std::string& name, const PhysicsScenePose& pose, int32_t parent = -1)
    {
        SampleGameTableNode node;
        node.index = int32_t(m_Table.nodes.size());
        node.name = name;
        node.parent = parent;
        std::copy_n(pose.position, 3, node.position);
        std::copy_n(pose.rotation, 4, node.rotation);
        m_Table.nodes.push_back(node);
        return node.index;
    }

    // A child of `parent` at a local offset, turned by `degrees` about a coordinate axis (0 x, 2 z).
    int32_t Look(const std::string& name, int32_t parent, const Vector3f& offset, int axis = 1, double degrees = 0)
    {
        PhysicsScenePose pose;
        for (int i = 0; i < 3; ++i)
            pose.position[i] = offset[i];
        const double half = 0.5 * degrees * kPhysicsScenePi / 180.0;
        pose.rotation[axis] = std::sin(half);
        pose.rotation[3] = std::cos(half);
        return Node(name, pose, parent);
    }

    void Mesh(int32_t node, const BuiltinPrimitiveGeometry& geometry, const double (&scale)[3], const uint8_t* color)
    {
        SampleGameTableMesh mesh;
        mesh.node = node;
        for (size_t i = 0; i + 2 < geometry.positions.size(); i += 3)
        {
            SampleGameTableVertex vertex;
            for (int axis = 0; axis < 3; ++axis)
                vertex.position[axis] = double(geometry.positions[i + size_t(axis)]) * scale[axis];
            mesh.vertices.push_back(vertex);
        }
        mesh.indices.assign(geometry.indices.begin(), geometry.indices.end());
        SetColor(mesh, color);
        m_Table.meshes.push_back(mesh);
    }

    // The floor's cells of one checker colour, two triangles each, in world space.
    void FloorCells(int32_t node, const PhysicsGameScene& scene, bool light)
    {
        SampleGameTableMesh mesh;
        mesh.node = node;
        const double cell = scene.floorCellSize;
        const double half = 0.5 * double(scene.floorCells) * cell;
        for (int32_t z = 0; z < scene.floorCells; ++z)
        {
            for (int32_t x = 0; x < scene.floorCells; ++x)
            {
                if (((x + z) % 2 == 0) != light)
                    continue;
                const uint32_t base = uint32_t(mesh.vertices.size());
                const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& corner : corners)
                {
                    SampleGameTableVertex vertex;
                    vertex.position[0] = -half + (x + corner[0]) * cell;
                    vertex.position[2] = -half + (z + corner[1]) * cell;
                    mesh.vertices.push_back(vertex);
                }
                for (uint32_t index : {0u, 2u, 1u, 0u, 3u, 2u})
                    mesh.indices.push_back(base + index);
            }
        }
        SetColor(mesh, light ? kPhysicsGameCheckerLight : kPhysicsGameCheckerDark);
        m_Table.meshes.push_back(mesh);
    }

private:
    static void SetColor(SampleGameTableMesh& mesh, const uint8_t* color)
    {
        for (int c = 0; c < 4; ++c)
            mesh.color[c] = color[c] / 255.0;
    }

    SampleGameTable& m_Table;
};

// The game's looks as the writer gives them, at the poses; false with the reason in `error` when a
// pose is missing.
bool BuildPhysicsSceneTable(const PhysicsGameScene& scene, const PhysicsScenePoses& poses, SampleGameTable& table, std::string& error)
{
    table.fieldOfView = kPhysicsGameCameraFieldOfView;
    table.nearClip = kPhysicsGameCameraNear;
    table.farClip = kPhysicsGameCameraFar;
    for (int c = 0; c < 4; ++c)
        table.clear[c] = kPhysicsGameBackground[c];
    PhysicsSceneTableBuilder builder(table);
    PhysicsScenePose camera;
    for (int i = 0; i < 3; ++i)
        camera.position[i] = kPhysicsGameCameraPosition[i];
    const double pitch = 0.5 * double(kPhysicsGameCameraPitchDegrees) * kPhysicsScenePi / 180.0;
    camera.rotation[0] = std::sin(pitch);
    camera.rotation[3] = std::cos(pitch);
    table.cameraNode = size_t(builder.Node("Camera", camera));

    const int32_t floor = builder.Node("Floor", PhysicsScenePose());
    builder.FloorCells(floor, scene, true);
    builder.FloorCells(floor, scene, false);

    const BuiltinPrimitiveGeometry cube = MakeBuiltinPrimitiveGeometry("Cube.fbx");
    const BuiltinPrimitiveGeometry sphere = MakeBuiltinPrimitiveGeometry("New-Sphere.fbx");
    const BuiltinPrimitiveGeometry cylinder = MakeBuiltinPrimitiveGeometry("New-Cylinder.fbx");
    const auto find = [&](const std::string& name, PhysicsScenePose& pose) {
        const auto found = poses.bodies.find(name);
        if (found == poses.bodies.end())
        {
            error = "the poses name no pose of " + name;
            return false;
        }
        pose = found->second;
        return true;
    };
    for (const PhysicsGameBody& body : scene.bodies)
    {
        PhysicsScenePose pose;
        if (!find(body.name, pose))
            return false;
        const int32_t node = builder.Node(body.name, pose);
        switch (body.shape)
        {
            case PhysicsGameShape::kBox:
                builder.Mesh(node, cube, {body.size.x, body.size.y, body.size.z}, kPhysicsGameBoxColor);
                break;
            case PhysicsGameShape::kSphere:
            {
                const double scale = 2.0 * double(body.size.x);
                builder.Mesh(node, sphere, {scale, scale, scale}, kPhysicsGameSphereColor);
                break;
            }
            case PhysicsGameShape::kCapsule:
            {
                // The capsule's mesh runs along y, turned onto the body's direction.
                const int direction = int(body.size.z);
                const int32_t look = direction == 1 ? node
                                                    : builder.Look(body.name + " Look", node, Vector3f(), direction == 0 ? 2 : 0, 90.0);
                builder.Mesh(look, MakeCapsuleGeometry(body.size.x, body.size.y), {1, 1, 1}, kPhysicsGameCapsuleColor);
                break;
            }
        }
    }
    for (size_t i = 0; i < scene.stairs.size(); ++i)
    {
        PhysicsScenePose pose;
        for (int axis = 0; axis < 3; ++axis)
            pose.position[axis] = scene.stairs[i].position[axis];
        const Vector3f& size = scene.stairs[i].size;
        builder.Mesh(builder.Node("Stair " + std::to_string(i), pose), cube, {size.x, size.y, size.z}, kPhysicsGameStairColor);
    }
    if (!poses.hasController)
    {
        error = "the poses give no controller position";
        return false;
    }
    PhysicsScenePose walker;
    std::copy_n(poses.controller, 3, walker.position);
    builder.Mesh(builder.Node(scene.controller.name, walker), MakeCapsuleGeometry(scene.controller.radius, scene.controller.height),
        {1, 1, 1}, kPhysicsGameWalkerColor);

    const PhysicsGameCar& car = scene.car;
    PhysicsScenePose carPose;
    if (!find(car.name, carPose))
        return false;
    const int32_t carNode = builder.Node(car.name, carPose);
    builder.Mesh(builder.Look("Chassis", carNode, car.chassisOffset), cube, {car.chassisSize.x, car.chassisSize.y, car.chassisSize.z},
        kPhysicsGameCarColor);
    // The cylinder (radius 0.5, height 2 along y) laid along the car's x at the wheel's radius.
    const double wheel[3] = {2.0 * car.wheelRadius, 0.5 * kPhysicsGameWheelWidth, 2.0 * car.wheelRadius};
    for (size_t i = 0; i < 4; ++i)
        builder.Mesh(
            builder.Look("Wheel " + std::to_string(i), carNode, car.wheels[i], 2, 90.0), cylinder, wheel, kPhysicsGameWheelColor);
    return true;
}

struct PhysicsSceneState
{
    SampleGameTable table;
    SampleGameClipScene clip;
    std::vector<float> vertices;
    ComparedImage rasterized;
};
PhysicsSceneState g_PhysicsScene;

bool RunPhysicsScene(GfxSceneContext& context)
{
    PhysicsSceneState& state = g_PhysicsScene;
    state = PhysicsSceneState();
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("physics-scene: draws on glcore and vulkan only\n");
        return false;
    }
    if (context.tablePath.empty() || context.posesPath.empty())
    {
        context.Log("physics-scene: --table FILE names the physics game's exported table and --poses FILE the bodies' poses\n");
        return false;
    }
    PhysicsGameScene scene;
    PhysicsScenePoses poses;
    std::string error;
    if (!ReadPhysicsGameTable(context.tablePath, scene, error) || !ReadPhysicsScenePoses(context.posesPath, poses, error) ||
        !BuildPhysicsSceneTable(scene, poses, state.table, error))
    {
        context.Log("physics-scene: %s\n", error.c_str());
        return false;
    }
    ProjectSampleGameTable(state.table, context.width, context.height, state.clip);
    state.vertices = SampleGameGPUVertices(state.clip, false);
    const ComparedImage edges = SampleGameEdgeMask(state.clip);
    std::vector<SampleGameCheckPixel> checks;
    state.rasterized = RasterizeSampleGame(state.table, state.clip, SampleGameMeshOutlines(state.clip), checks);
    context.Log("physics-scene: %zu nodes, %zu meshes, %zu triangles at %dx%d\n", state.table.nodes.size(), state.table.meshes.size(),
        state.clip.vertices.size() / 3, context.width, context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", edges) ||
        !WriteSampleGameChecks(context.outFolder + "/checks.txt", checks, context, "physics-scene"))
    {
        context.Log("physics-scene: cannot write edges.png or checks.txt into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

bool DrawPhysicsSceneGL(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameGL(context, "physics-scene", SampleGameUnlitReferenceDraw(g_PhysicsScene.table, g_PhysicsScene.clip,
                                                          g_PhysicsScene.vertices), image);
}

bool DrawPhysicsSceneVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSampleGameVulkan(context, "physics-scene",
        SampleGameUnlitReferenceDraw(g_PhysicsScene.table, g_PhysicsScene.clip, g_PhysicsScene.vertices), image);
}

bool RasterizedPhysicsScene(GfxSceneContext&, ComparedImage& image)
{
    image = g_PhysicsScene.rasterized;
    return !image.rgba.empty();
}
} // namespace

extern const GfxScene kScenePhysicsScene;
const GfxScene kScenePhysicsScene = {"physics-scene",
    "the physics game's last frame drawn from its writer's exported table (--table FILE) and the bodies' poses (--poses FILE) by "
    "raw GL or the harness's own Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunPhysicsScene, &DrawPhysicsSceneGL, &RasterizedPhysicsScene, nullptr, &RasterizedPhysicsScene, false, false,
    &DrawPhysicsSceneVulkan};
