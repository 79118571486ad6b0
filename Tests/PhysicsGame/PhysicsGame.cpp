#include "Tests/PhysicsGame/PhysicsGame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/PhysicsGame/PhysicsGameComponents.h"
#include "Tests/PhysicsGame/PhysicsGameScene.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/BuiltinPrimitiveMeshes.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kPhysicsGameScenePath = "Assets/Scenes/Physics.quelt";
// The file beside the scene that holds the floor's shader (file ID 2 of the scene).
constexpr const char* kPhysicsGameSharedAssetsFile = "sharedassets0.assets";
constexpr const char* kPhysicsGameShaderName = "Physics/Unlit";
constexpr int64_t kPhysicsGameShaderPathID = 2;
// Stands for the shader while the floor's material naming it is written: an odd number that
// belongs to no live object.
constexpr int32_t kPhysicsGameShaderStandIn = 0x3d000001;
// Stand for the built-in resources' cube, sphere and cylinder while the bodies' filters naming them are
// written.
constexpr int32_t kPhysicsGameCubeStandIn = 0x3d000003;
constexpr int32_t kPhysicsGameSphereStandIn = 0x3d000005;
constexpr int32_t kPhysicsGameCylinderStandIn = 0x3d000007;
/// The built-in tag "MainCamera".
constexpr uint32_t kPhysicsGameMainCameraTag = 5;

// The game's script classes (Tests/PhysicsGame/Managed), in the order of their script assets.
enum PhysicsGameScript : size_t
{
    kRunScript,
    kBodyEventsScript,
    kStayEventsScript,
    kLauncherScript,
    kStairWalkerScript,
    kCarDriverScript,
};
// Their classes, in that order.
GameScriptSet PhysicsGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"PhysicsGameRun", "BodyEvents", "StayEvents", "Launcher", "StairWalker", "CarDriver"}};
}

using PhysicsGameObjects = GameFileObjects;

std::vector<uint8_t> WritePhysicsGameManagers()
{
    const PhysicsGameScene& scene = GetPhysicsGameScene();
    GameManagersOptions options;
    options.productName = "Physics Game";
    options.scenePath = kPhysicsGameScenePath;
    options.fixedTimestep = scene.fixedTimestep;
    // The engine's assemblies by their index in the managed manager's list (the others stay empty).
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.Physics2DModule.dll",
        "QueltEngine.AudioModule.dll", "QueltEngine.QueltWebRequestModule.dll"};
    options.scripts = PhysicsGameScripts();
    options.addModuleManagers = [&scene](GameFileObjects& objects, SerializedFileFixture& fixture) {
        auto& physics = objects.Make<PhysicsManager>(false);
        physics.SetGravity(scene.gravity);
        physics.SetQueriesHitTriggers(true);
        AddGlobalManagerToFile(fixture, physics, kGlobalManagerPhysicsManager);
    };
    return WriteGameManagers(options);
}

// The shared-assets file beside the scene: its preload data and the floor's unlit shader. Empty
// when a program of the shader could not be encoded.
std::vector<uint8_t> WritePhysicsGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    std::string error;
    if (!AddUnlitTexturedFixtureShader(fixture, error, kPhysicsGameShaderPathID, kPhysicsGameShaderName))
        return {};
    return WriteSerializedFile(fixture);
}

// The floor's look: its mesh mapped so that each grid cell is one texel of a point-sampled
// checker, drawn unlit; and the camera that sees it. False when the checker has no storage.
bool AddPhysicsGameDrawnFloor(PhysicsGameObjects& objects, SerializedFileFixture& fixture, GameObject& floor, Mesh& floorMesh,
    const std::vector<Vector3f>& points)
{
    const PhysicsGameScene& scene = GetPhysicsGameScene();
    const int cells = scene.floorCells;
    const float side = float(cells) * scene.floorCellSize;
    std::vector<Vector2f> uvs;
    uvs.reserve(points.size());
    for (const Vector3f& point : points)
        uvs.push_back(Vector2f(point.x / side + 0.5f, point.z / side + 0.5f));
    floorMesh.SetUVs(0, uvs.data(), uint32_t(uvs.size()));

    Texture2D& checker = objects.Make<Texture2D>();
    checker.SetName("Floor Checker");
    if (!checker.CreatePixelStorage(cells, cells, kTexFormatRGBA32, 0, 1, -1, 0))
        return false;
    uint8_t* texels = checker.GetPixelData()->GetBytes();
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
            std::memcpy(texels + 4 * (z * cells + x), (x + z) % 2 == 0 ? kPhysicsGameCheckerLight : kPhysicsGameCheckerDark, 4);
    checker.SetFilterMode(kTexFilterNearest);
    checker.SetWrapMode(kTexWrapClamp);
    checker.GetSettingsForWrite().m_Aniso = 0;

    fixture.externals.push_back(FixtureExternal{kPhysicsGameSharedAssetsFile, GUID(), 0});
    fixture.MapReference(kPhysicsGameShaderStandIn, int32_t(fixture.externals.size()), kPhysicsGameShaderPathID);
    Material& material = objects.Make<Material>();
    material.SetName("Floor");
    material.SetShaderID(kPhysicsGameShaderStandIn);
    QueltTexEnv texture;
    texture.m_Texture = checker.GetInstanceID();
    material.GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = texture;
    material.GetSavedProperties().m_Colors[PropertyNameToId("_Color")] = QueltSavedColor {1.0f, 1.0f, 1.0f, 1.0f};
    objects.Add<MeshFilter>(floor).SetMesh(&floorMesh);
    MeshRenderer& renderer = objects.Add<MeshRenderer>(floor);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);

    const float pitch = 0.5f * kPhysicsGameCameraPitchDegrees * 3.14159265358979f / 180.0f;
    GameObject& cameraObject = objects.Node("Camera",
        Vector3f(kPhysicsGameCameraPosition[0], kPhysicsGameCameraPosition[1], kPhysicsGameCameraPosition[2]),
        Quaternionf(std::sin(pitch), 0.0f, 0.0f, std::cos(pitch)));
    cameraObject.SetTag(kPhysicsGameMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(
        ColorRGBAf(kPhysicsGameBackground[0], kPhysicsGameBackground[1], kPhysicsGameBackground[2], kPhysicsGameBackground[3]));
    camera.SetFieldOfView(kPhysicsGameCameraFieldOfView);
    camera.SetNear(kPhysicsGameCameraNear);
    camera.SetFar(kPhysicsGameCameraFar);
    return true;
}

PhysicMaterial& MakePhysicsGameMaterial(PhysicsGameObjects& objects, const PhysicsGameMaterial& settings)
{
    PhysicMaterial& material = objects.Make<PhysicMaterial>();
    ConfigurePhysicsGameMaterial(material, settings);
    return material;
}

Collider& AddPhysicsGameCollider(PhysicsGameObjects& objects, GameObject& gameObject, const PhysicsGameBody& body)
{
    switch (body.shape)
    {
        case PhysicsGameShape::kSphere:
        {
            SphereCollider& sphere = objects.Add<SphereCollider>(gameObject);
            ConfigurePhysicsGameShape(sphere, body);
            return sphere;
        }
        case PhysicsGameShape::kCapsule:
        {
            CapsuleCollider& capsule = objects.Add<CapsuleCollider>(gameObject);
            ConfigurePhysicsGameShape(capsule, body);
            return capsule;
        }
        case PhysicsGameShape::kBox: break;
    }
    BoxCollider& box = objects.Add<BoxCollider>(gameObject);
    ConfigurePhysicsGameShape(box, body);
    return box;
}

// The looks of everything but the floor: the built-in cube and sphere for the unit boxes and the
// spheres of radius 0.5, the built-in cylinder for the wheels, meshes of the scene's own (made as the built-in ones are) for the other
// sizes and the capsules, each kind of thing one unlit colour. The bodies' transforms stay as the
// physics has them (scale 1: a scaled node would scale its collider too). The scene's external
// files are the scripts, the shared assets (the shader) and then the built-in resources.
class PhysicsGameLooks
{
public:
    PhysicsGameLooks(PhysicsGameObjects& objects, SerializedFileFixture& fixture) : m_Objects(objects)
    {
        std::string error;
        fixture.externals.push_back(FixtureExternal{kDefaultResourcesPath, GUID(), 0});
        const int32_t resources = int32_t(fixture.externals.size());
        const int64_t cube = BuiltinTableLocalIdentifier("Cube.fbx", error, Mesh::GetClassTypeRecord());
        const int64_t sphere = BuiltinTableLocalIdentifier("New-Sphere.fbx", error, Mesh::GetClassTypeRecord());
        const int64_t cylinder = BuiltinTableLocalIdentifier("New-Cylinder.fbx", error, Mesh::GetClassTypeRecord());
        m_Found = cube != 0 && sphere != 0 && cylinder != 0;
        fixture.MapReference(kPhysicsGameCubeStandIn, resources, cube);
        fixture.MapReference(kPhysicsGameSphereStandIn, resources, sphere);
        fixture.MapReference(kPhysicsGameCylinderStandIn, resources, cylinder);
        m_BoxMaterial = MakeMaterial("Box", kPhysicsGameBoxColor).GetInstanceID();
        m_SphereMaterial = MakeMaterial("Sphere", kPhysicsGameSphereColor).GetInstanceID();
        m_CapsuleMaterial = MakeMaterial("Capsule", kPhysicsGameCapsuleColor).GetInstanceID();
        m_StairMaterial = MakeMaterial("Stair", kPhysicsGameStairColor).GetInstanceID();
        m_WalkerMaterial = MakeMaterial("Walker", kPhysicsGameWalkerColor).GetInstanceID();
        m_CarMaterial = MakeMaterial("Car", kPhysicsGameCarColor).GetInstanceID();
        m_WheelMaterial = MakeMaterial("Wheel", kPhysicsGameWheelColor).GetInstanceID();
    }

    /// False when the built-in table names no cube, sphere or cylinder mesh.
    bool Found() const { return m_Found; }

    void AddBody(GameObject& gameObject, const PhysicsGameBody& body)
    {
        switch (body.shape)
        {
            case PhysicsGameShape::kBox:
                if (body.size == Vector3f(1.0f, 1.0f, 1.0f))
                    AddRenderer(gameObject, kPhysicsGameCubeStandIn, m_BoxMaterial);
                else
                    AddRenderer(gameObject, OwnMesh(BoxGeometry(body.size), "Box"), m_BoxMaterial);
                return;
            case PhysicsGameShape::kSphere:
            {
                BuiltinPrimitiveGeometry sphere = MakeBuiltinPrimitiveGeometry("New-Sphere.fbx");
                if (body.size.x == 0.5f)
                    AddRenderer(gameObject, kPhysicsGameSphereStandIn, m_SphereMaterial);
                else
                {
                    for (float& value : sphere.positions)
                        value *= 2.0f * body.size.x;
                    AddRenderer(gameObject, OwnMesh(sphere, "Sphere"), m_SphereMaterial);
                }
                return;
            }
            case PhysicsGameShape::kCapsule: break;
        }
        // The capsule is made along y and turned onto x or z as its direction asks (a quarter turn
        // about z takes y to -x, one about x takes z to -y).
        BuiltinPrimitiveGeometry capsule = MakeCapsuleGeometry(body.size.x, body.size.y);
        const int direction = int(body.size.z);
        for (std::vector<float>* values : {&capsule.positions, &capsule.normals})
        {
            for (size_t i = 0; i + 2 < values->size(); i += 3)
            {
                float* v = values->data() + i;
                const float x = v[0], y = v[1], z = v[2];
                if (direction == 0)
                    v[0] = -y, v[1] = x;
                else if (direction == 2)
                    v[1] = -z, v[2] = y;
            }
        }
        AddRenderer(gameObject, OwnMesh(capsule, "Capsule"), m_CapsuleMaterial);
    }

    void AddStair(GameObject& step, const PhysicsGameStairStep& stair)
    {
        AddRenderer(step, OwnMesh(BoxGeometry(stair.size), "Stair"), m_StairMaterial);
    }

    void AddWalker(GameObject& walker, const PhysicsGameController& controller)
    {
        AddRenderer(walker, OwnMesh(MakeCapsuleGeometry(controller.radius, controller.height), "Walker"), m_WalkerMaterial);
    }

    /// The chassis's node is scaled to its box already.
    void AddChassis(GameObject& chassis) { AddRenderer(chassis, kPhysicsGameCubeStandIn, m_CarMaterial); }

    /// The built-in cylinder (radius 0.5, height 2 along y) on a child of the wheel's node, laid
    /// along x at the wheel's radius (the wheel's node stays as its collider has it).
    void AddWheel(GameObject& holder, const PhysicsGameCar& car)
    {
        GameObject& look = m_Objects.Node(holder.GetName() + std::string(" Look"), Vector3f(),
            AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.5f * 3.14159265358979f),
            Vector3f(2.0f * car.wheelRadius, 0.5f * kPhysicsGameWheelWidth, 2.0f * car.wheelRadius), &holder);
        AddRenderer(look, kPhysicsGameCylinderStandIn, m_WheelMaterial);
    }

private:
    static BuiltinPrimitiveGeometry BoxGeometry(const Vector3f& size)
    {
        BuiltinPrimitiveGeometry box = MakeBuiltinPrimitiveGeometry("Cube.fbx");
        for (size_t i = 0; i < box.positions.size(); ++i)
            box.positions[i] *= size[int(i % 3)];
        return box;
    }

    void AddRenderer(GameObject& gameObject, int32_t mesh, int32_t material)
    {
        m_Objects.Add<MeshFilter>(gameObject).SetSharedMesh(mesh);
        MeshRenderer& renderer = m_Objects.Add<MeshRenderer>(gameObject);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
    }

    // A mesh of the scene's own, of the shape's size in the shape's own space: a shape that is no
    // built-in mesh hangs on its body's node itself (no child node), so it is drawn where the
    // physics puts the body.
    int32_t OwnMesh(const BuiltinPrimitiveGeometry& geometry, const char* kind)
    {
        Mesh& mesh = m_Objects.Make<Mesh>();
        mesh.SetName((std::string(kind) + " " + std::to_string(++m_OwnMeshes)).c_str());
        const uint32_t vertexCount = uint32_t(geometry.positions.size() / 3);
        mesh.SetVertices(reinterpret_cast<const Vector3f*>(geometry.positions.data()), vertexCount);
        mesh.SetNormals(reinterpret_cast<const Vector3f*>(geometry.normals.data()), vertexCount);
        mesh.SetUVs(0, geometry.uvs.data(), 2, vertexCount);
        mesh.SetIndices16(geometry.indices.data(), uint32_t(geometry.indices.size()), 0, kPrimitiveTriangles, true);
        return mesh.GetInstanceID();
    }

    Material& MakeMaterial(const char* name, const uint8_t* color)
    {
        Material& material = m_Objects.Make<Material>();
        material.SetName(name);
        material.SetShaderID(kPhysicsGameShaderStandIn);
        material.GetSavedProperties().m_Colors[PropertyNameToId("_Color")] =
            QueltSavedColor {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f};
        return material;
    }

    PhysicsGameObjects& m_Objects;
    int32_t m_BoxMaterial = 0;
    int32_t m_SphereMaterial = 0;
    int32_t m_CapsuleMaterial = 0;
    int32_t m_StairMaterial = 0;
    int32_t m_WalkerMaterial = 0;
    int32_t m_CarMaterial = 0;
    int32_t m_WheelMaterial = 0;
    int32_t m_OwnMeshes = 0;
    bool m_Found = false;
};

constexpr float kPhysicsGameDegrees = 3.14159265358979f / 180.0f;

std::vector<uint8_t> WritePhysicsGameLevel()
{
    const PhysicsGameScene& scene = GetPhysicsGameScene();
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, PhysicsGameScripts());
    PhysicsGameObjects objects(fixture);

    // The game's clock and its last step's log ride on a GameObject of their own.
    objects.AddScript(objects.Node("Physics Game", Vector3f()), kRunScript);

    std::vector<Vector3f> points;
    std::vector<uint16_t> triangles;
    PhysicsGameFloorMesh(scene, points, triangles);
    Mesh& floorMesh = objects.Make<Mesh>();
    floorMesh.SetName("Floor");
    floorMesh.SetVertices(points.data(), uint32_t(points.size()));
    floorMesh.SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
    GameObject& floor = objects.Node("Floor", Vector3f());
    objects.AddScript(floor, kBodyEventsScript);
    MeshCollider& floorCollider = objects.Add<MeshCollider>(floor);
    floorCollider.SetMaterial(MakePhysicsGameMaterial(objects, scene.floorMaterial).GetInstanceID());
    floorCollider.SetSharedMesh(floorMesh.GetInstanceID());
    if (!AddPhysicsGameDrawnFloor(objects, fixture, floor, floorMesh, points))
        return {};

    GameObject& slab = objects.Node(scene.trigger.name, scene.trigger.position);
    objects.AddScript(slab, kBodyEventsScript);
    BoxCollider& slabCollider = objects.Add<BoxCollider>(slab);
    slabCollider.SetSize(scene.trigger.size);
    slabCollider.SetIsTrigger(true);

    PhysicsGameLooks looks(objects, fixture);
    if (!looks.Found())
        return {};
    std::vector<GameObject*> bodies;
    for (const PhysicsGameBody& body : scene.bodies)
    {
        GameObject& gameObject = objects.Node(body.name, body.position, body.rotation);
        objects.AddScript(gameObject, kBodyEventsScript);
        if (body.name == kPhysicsGameStayBody)
            objects.AddScript(gameObject, kStayEventsScript);
        // A body's starting velocity is no stored field: a script gives it before the first step.
        if (SqrMagnitude(body.velocity) > 0.0f)
            objects.AddScript(gameObject, kLauncherScript);
        Rigidbody& rigidbody = objects.Add<Rigidbody>(gameObject);
        rigidbody.SetMass(body.mass);
        rigidbody.SetAngularDrag(0.0f);
        rigidbody.SetInterpolation(0);
        AddPhysicsGameCollider(objects, gameObject, body).SetMaterial(MakePhysicsGameMaterial(objects, body.material).GetInstanceID());
        looks.AddBody(gameObject, body);
        bodies.push_back(&gameObject);
    }

    for (const PhysicsGameJoint& joint : scene.joints)
    {
        GameObject& gameObject = *bodies[size_t(joint.body)];
        if (joint.kind == PhysicsGameJointKind::kHinge)
            ConfigurePhysicsGameJoint(objects.Add<HingeJoint>(gameObject), joint);
        else
            ConfigurePhysicsGameJoint(objects.Add<ConfigurableJoint>(gameObject), joint);
    }

    for (size_t i = 0; i < scene.stairs.size(); ++i)
    {
        GameObject& step = objects.Node("Stair " + std::to_string(i), scene.stairs[i].position);
        objects.Add<BoxCollider>(step).SetSize(scene.stairs[i].size);
        looks.AddStair(step, scene.stairs[i]);
    }

    const PhysicsGameController& walker = scene.controller;
    GameObject& walkerObject = objects.Node(walker.name, walker.position);
    CharacterController& controller = objects.Add<CharacterController>(walkerObject);
    controller.SetHeight(walker.height);
    controller.SetRadius(walker.radius);
    controller.SetStepOffset(walker.stepOffset);
    objects.AddScript(walkerObject, kStairWalkerScript);
    looks.AddWalker(walkerObject, walker);

    // The wheels find the body above them; the centre of mass is no stored field, so the car's
    // script sets it before the first step.
    const PhysicsGameCar& car = scene.car;
    GameObject& carObject =
        objects.Node(car.name, car.position, AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), car.yaw * kPhysicsGameDegrees));
    Rigidbody& carBody = objects.Add<Rigidbody>(carObject);
    carBody.SetMass(car.mass);
    carBody.SetAngularDrag(0.0f);
    carBody.SetInterpolation(0);
    objects.AddScript(carObject, kBodyEventsScript);
    objects.AddScript(carObject, kCarDriverScript);
    GameObject& chassis = objects.Node("Chassis", car.chassisOffset, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), car.chassisSize, &carObject);
    objects.Add<BoxCollider>(chassis);
    looks.AddChassis(chassis);
    for (size_t i = 0; i < std::size(car.wheels); ++i)
    {
        GameObject& holder = objects.Node("Wheel " + std::to_string(i), car.wheels[i], Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
            Vector3f(1.0f, 1.0f, 1.0f), &carObject);
        ConfigurePhysicsGameWheel(objects.Add<WheelCollider>(holder), car);
        looks.AddWheel(holder, car);
    }

    objects.AddToFile();
    return WriteSerializedFile(fixture);
}

} // namespace

bool WritePhysicsGame(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WritePhysicsGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(PhysicsGameScripts()));
    files.emplace_back("level0", WritePhysicsGameLevel());
    files.emplace_back("sharedassets0.assets", WritePhysicsGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_PHYSICS_GAME_SCRIPT_ASSEMBLY, PhysicsGameScripts(), files, error);
}
