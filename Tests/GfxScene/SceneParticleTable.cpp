// Scene "particles" with --table SETUP --particles EXPECTED (GL core and Vulkan): particle systems
// built from a set-up table that a test writes, simulated by the engine in world space for 60
// updates of 1/60 s each (or the table's count) with the 3D physics module's gravity, against the
// table's colliders when a system collides, and drawn through the camera's
// particle batch and the particle render nodes as view-aligned billboards with the particle
// fixture shader ("Test/ParticleUnlit": each quad in its particle's colour, drawn in order without
// a depth test). The systems' storage is read back and compared with EXPECTED, the particle
// records a test's own model of the systems wrote (the form of SceneParticleRecords.cpp): the same
// count per system, positions and velocities within 1e-4, sizes (width and height) and rotations (in radians) within 1e-5, colour
// bytes (as the renderer tints them by the colour modules) equal. "readback.txt" in --out holds the storage in that form. The reference is EXPECTED's
// quads drawn by raw GL or the harness's own Vulkan path, later records over earlier ones where
// they overlap, as the renderer draws them; the systems must stand apart on the screen, since the
// renderer's order between systems is its own.
//
// The table holds one setting a line, '#' starting a comment:
//
//     camera pos=X Y Z fov=F near=N far=R      once, first: a perspective camera looking along +z
//     gravity X Y Z                             the physics scene's gravity
//     system NAME seed=S pos=X Y Z dir=X Y Z     a system emitting along the unit direction
//       duration D                              its cycle (looping)
//       CURVE MODE ...                          lifetime, speed, size, sizeY, sizeZ, rotation,
//                                               rotationX, rotationY (radians), gravity (the
//                                               modifier) or rate (over time); MODE is one of
//                                               constant V, constants MIN MAX, curve SCALAR KEYS,
//                                               curves SCALAR N KEYS (N keys of the lower curve
//                                               first); KEYS are TIME VALUE pairs joined by
//                                               straight segments; smooth SCALAR KEYS and
//                                               smooths SCALAR N KEYS take TIME VALUE SLOPE
//                                               triples, each key's slope its in and out slope
//       size3D / rotation3D                     separate start values per axis
//       color color R G B A | colors R G B A R G B A      floats from 0 to 1
//       color gradients R G B A R G B A R G B A R G B A   random between two gradients, each
//                                               blended from its first colour at time 0 to its
//                                               second at 1
//       gradient lower|upper C A KEYS           with color gradients: that gradient's C colour
//                                               keys (TIME R G B each) and A alpha keys (TIME A
//                                               each), 2 to 8 of each, times rising in 0..1
//       burst TIME COUNT CYCLES INTERVAL [MOST] up to 8, a constant count, or one random
//                                               from COUNT to MOST when MOST is given
//       shape cone ANGLE RADIUS THICKNESS ARC MODE   the shape module on, a cone (degrees; MODE
//                                               0 random, 1 loop, 2 ping-pong, 3 burst spread)
//       shape boxshell SX SY SZ TX TY TZ        a box shell of that scale and face thickness
//       shape sphere|hemisphere RADIUS THICKNESS
//       randomDirection A                       the shape's random direction amount, 0 to 1
//       arcSpread S                             the cone arc's quantisation step, a fraction of it
//       arcSpeed CURVE                          the loop and ping-pong modes' speed (turns per s)
//       noiseScroll / noiseRemap / noiseRotation / noiseSize CURVE   the noise's scroll speed, its
//                                               remap curve (remapping on when given), and how
//                                               much of it turns and sizes the particles
//       noiseStrengthX|Y|Z CURVE                the noise's strength per axis (separate axes on
//                                               when given; x defaults to the noise line's)
//       noiseRemapY|noiseRemapZ CURVE           the y and z remap curves of separate axes
//       forceX|forceY|forceZ CURVE              force over lifetime in world space (x's mode
//                                               governs the three axes)
//       move VX VY VZ                           the emitter moves at that velocity from the second
//                                               update on
//       inherit initial|current CURVE           the share of the emitter's velocity the particles
//                                               take at birth or every step
//       limit SPEED DAMPEN DRAG                 the velocity limit (drag by size and speed)
//       colorOverLifetime MODE T R G B ...      colour over lifetime, MODE blend or fixed, 2 to
//                                               8 keys (opaque)
//       colorBySpeed LOW HIGH MODE T R G B ...  colour by speed over that range of speeds
//       noise STRENGTH FREQUENCY OCTAVES QUALITY   the noise module on (damped, into the velocity)
//       velocityX|velocityY|velocityZ CURVE     velocity over lifetime in the emitter's space
//       sizeOverLifetime / rotationOverLifetime / sizeBySpeed / rotationBySpeed CURVE
//                                               (rotation in radians per second)
//       sizeBySpeedRange / rotationBySpeedRange LOW HIGH   the speeds the curves span
//       collision world bounce=B dampen=D       collides with the physics scene's colliders
//                                               (high quality), or with the plane of a transform
//       collision plane pos=X Y Z bounce=B dampen=D    at that point whose up axis is the normal
//       mesh X Y Z X Y Z X Y Z normal=X Y Z     a triangle of a mesh the system emits from (inside
//                                               its triangles, along their normals; corners in
//                                               the emitter's frame), up to 16
//     end
//     updates N                                 the updates of 1/60 s, 60 unless given
//     box pos=X Y Z size=X Y Z rotz=DEG          a static box collider turned about z
//     wind directional|radial pos=X Y Z rotx=DEG roty=DEG main=M pulse=P frequency=F radius=R
//                                               a wind zone (up to 4), blowing along its z axis
//                                               turned by rotx then roty, or toward its centre;
//                                               the time since level load is the updates' time
//       externalForces MULTIPLIER               (in a system) the share of the winds it takes
//
// The table is untrusted: a line of another kind or shape, a number that is no finite number or
// out of range, a curve of fewer than two keys or keys out of order, a ninth burst or a second
// system of one name is refused with its line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneParticleRecords.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"
#include "Tests/ShaderFixtures/ParticleUnlitFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr double kParticleTablePi = 3.14159265358979323846;
constexpr int kParticleTableUpdates = 60;
constexpr float kParticleTableStep = 1.0f / 60.0f;
constexpr float kParticleTableBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kParticleTableLayer = 0;
constexpr uint32_t kParticleTableSolidColor = 2;
constexpr int64_t kParticleTableShaderPathID = 1;
constexpr const char* kParticleTableShaderFile = "particleshader.assets";
// Past these a setting is no particle system a test could mean: refused rather than simulated.
constexpr double kParticleTableLargest = 1e5;
constexpr int kParticleTableMostKeys = 16;
constexpr int kParticleTableMostSystems = 12;
constexpr int kParticleTableMostUpdates = 600;
constexpr int kParticleTableMostBoxes = 8;
constexpr int kParticleTableMostWinds = 4;
constexpr size_t kParticleTableMostMeshTriangles = 16;
constexpr double kParticleTablePositionTolerance = 1e-4;
constexpr double kParticleTableSizeTolerance = 1e-5;
constexpr size_t kParticleTableMostDifferencesLogged = 12;

struct ParticleTableCurve
{
    int16_t mode = kMinMaxCurveScalar;
    double scalar = 1.0;
    double minScalar = 0.0;
    std::vector<std::pair<double, double>> minKeys;
    std::vector<std::pair<double, double>> maxKeys;
    // The keys' slopes of a smooth curve; empty for straight segments.
    std::vector<double> minSlopes;
    std::vector<double> maxSlopes;
    bool given = false;
};

struct ParticleTableBurst
{
    double time = 0;
    double count = 0;
    double cycles = 1;
    double interval = 0.01;
    // Below 0: the count is constant; else random between count and this.
    double most = -1;
};

// The start values and the rate, then the lifetime and speed modules' curves (each module on
// when one of its curves is given).
constexpr int kParticleTableCurves = 30;
constexpr const char* kParticleTableCurveNames[kParticleTableCurves] = {"lifetime", "speed", "size", "sizeY", "sizeZ",
    "rotation", "rotationX", "rotationY", "gravity", "rate", "velocityX", "velocityY", "velocityZ", "sizeOverLifetime",
    "rotationOverLifetime", "sizeBySpeed", "rotationBySpeed", "arcSpeed", "noiseScroll", "noiseRemap", "noiseRotation",
    "noiseSize", "forceX", "forceY", "forceZ", "noiseStrengthX", "noiseStrengthY", "noiseStrengthZ", "noiseRemapY", "noiseRemapZ"};
constexpr int kParticleTableVelocityX = 10;
constexpr int kParticleTableSizeOverLifetime = 13;
constexpr int kParticleTableRotationOverLifetime = 14;
constexpr int kParticleTableSizeBySpeed = 15;
constexpr int kParticleTableRotationBySpeed = 16;
constexpr int kParticleTableNoiseRemap = 19;
constexpr int kParticleTableForceX = 22;
constexpr int kParticleTableNoiseStrengthX = 25;

struct ParticleTableGradient
{
    bool given = false;
    bool fixed = false;
    std::vector<std::array<double, 4>> keys;
};

struct ParticleTableSystem
{
    std::string name;
    uint32_t seed = 0;
    double position[3] = {};
    double direction[3] = {0, 0, 1};
    double duration = 5.0;
    ParticleTableCurve curves[kParticleTableCurves];
    // The speeds that map onto 0 and 1 of the size-by-speed and rotation-by-speed curves.
    double sizeBySpeedRange[2] = {0, 1};
    double rotationBySpeedRange[2] = {0, 1};
    bool size3D = false;
    bool rotation3D = false;
    bool twoColors = false;
    bool twoGradients = false;
    double minColor[4] = {1, 1, 1, 1};
    double maxColor[4] = {1, 1, 1, 1};
    // The two gradients' colours at times 0 and 1 (alpha 1 throughout), blended between them.
    double gradientColors[4][4] = {};
    // Keys given for the lower and the upper gradient in place of those two colours: colour keys
    // (time, r, g, b) and alpha keys (time, alpha).
    std::vector<std::array<double, 4>> gradientColorKeys[2];
    std::vector<std::array<double, 2>> gradientAlphaKeys[2];
    std::vector<ParticleTableBurst> bursts;
    // The shape module, off unless a shape line names one.
    int32_t shapeType = -1;
    double shapeAngle = 25;
    double shapeRadius = 1;
    double shapeThickness = 1;
    double shapeArc = 360;
    int32_t shapeArcMode = 0;
    // The arc's quantisation step, a fraction of the arc.
    double shapeArcSpread = 0;
    double shapeScale[3] = {1, 1, 1};
    double boxThickness[3] = {};
    double randomDirection = 0;
    // The noise module, off unless a noise line is given: strength, frequency, octaves, quality.
    bool noise = false;
    double noiseStrength = 1;
    double noiseFrequency = 0.5;
    int32_t noiseOctaves = 1;
    int32_t noiseQuality = 2;
    // The emitter's own velocity (it moves from pos by that much each update after the first) and
    // the share of it the particles inherit: at birth (initial) or every step (current).
    double move[3] = {};
    int inheritMode = -1;
    ParticleTableCurve inheritCurve;
    // The share of the wind zones' pushes the system takes; -1: the external forces module off.
    double externalForces = -1;
    // The velocity limit, off unless a limit line is given: the speed, dampen and drag (constants).
    bool limit = false;
    double limitMagnitude = 1;
    double limitDampen = 0;
    double limitDrag = 0;
    // Colour over lifetime and by speed, each off unless given: blend or fixed, keys of time and
    // colour (alpha 1), and the speeds the second spans.
    ParticleTableGradient lifetimeColor;
    ParticleTableGradient speedColor;
    double colorBySpeedRange[2] = {0, 1};
    // 0: none, 1: the physics world, 2: the plane of a transform at planePosition.
    int collision = 0;
    double bounce = 1.0;
    double dampen = 0.0;
    double planePosition[3] = {};
    // Per triangle: its three corners, then its normal.
    std::vector<std::array<double, 12>> meshTriangles;
};

// A static box collider of the physics scene, turned about its z axis by `degrees`.
struct ParticleTableBox
{
    double position[3] = {};
    double size[3] = {1, 1, 1};
    double degrees = 0;
};



// A wind zone on its own transform turned by pitch about x and then yaw about y, blowing along
// the transform's z axis or, radial, toward its centre.
struct ParticleTableWind
{
    bool radial = false;
    double position[3] = {};
    double pitch = 0;
    double yaw = 0;
    double main = 1;
    double pulse = 0;
    double frequency = 0;
    double radius = 20;
};

struct ParticleTable
{
    double cameraPosition[3] = {};
    double fieldOfView = 60;
    double nearClip = 0.3;
    double farClip = 100;
    double gravity[3] = {0, -9.81, 0};
    int updates = kParticleTableUpdates;
    std::vector<ParticleTableBox> boxes;
    std::vector<ParticleTableWind> winds;
    std::vector<ParticleTableSystem> systems;
};

bool ParticleTableNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out) && std::fabs(out) <= kParticleTableLargest;
}

// Fields `first` on after the prefixes (the first field's `prefix` taken off), as numbers.
bool ParticleTableNumbers(const std::vector<std::string>& fields, size_t first, size_t count, const char* prefix, double* out)
{
    if (first + count > fields.size())
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        std::string field = fields[first + i];
        if (i == 0 && prefix != nullptr)
        {
            const std::string key(prefix);
            if (field.compare(0, key.size(), key) != 0)
                return false;
            field = field.substr(key.size());
        }
        if (!ParticleTableNumber(field, out[i]))
            return false;
    }
    return true;
}

// MODE T R G B ... from field `first` on: blend or fixed, 2 to 8 keys at times from 0 to 1 rising.
bool ParticleTableGradientFields(const std::vector<std::string>& fields, size_t first, ParticleTableGradient& gradient)
{
    if (fields.size() <= first || (fields[first] != "blend" && fields[first] != "fixed") || (fields.size() - first - 1) % 4 != 0)
        return false;
    const size_t count = (fields.size() - first - 1) / 4;
    if (count < 2 || count > 8)
        return false;
    gradient.fixed = fields[first] == "fixed";
    for (size_t k = 0; k < count; ++k)
    {
        std::array<double, 4> key {};
        if (!ParticleTableNumbers(fields, first + 1 + 4 * k, 4, nullptr, key.data()) || key[0] < 0 || key[0] > 1 ||
            (!gradient.keys.empty() && !(key[0] > gradient.keys.back()[0])))
            return false;
        gradient.keys.push_back(key);
    }
    gradient.given = true;
    return true;
}

bool ParticleTableKeys(const std::vector<std::string>& fields, size_t first, size_t count, std::vector<std::pair<double, double>>& keys)
{
    if (count < 2 || count > size_t(kParticleTableMostKeys) || first + 2 * count > fields.size())
        return false;
    for (size_t k = 0; k < count; ++k)
    {
        double pair[2];
        if (!ParticleTableNumbers(fields, first + 2 * k, 2, nullptr, pair) || pair[0] < 0.0 || pair[0] > 1.0 ||
            (!keys.empty() && !(pair[0] > keys.back().first)))
            return false;
        keys.emplace_back(pair[0], pair[1]);
    }
    return true;
}

// `count` keys of TIME VALUE SLOPE from `first`, times rising within 0..1.
bool ParticleTableSmoothKeys(const std::vector<std::string>& fields, size_t first, size_t count,
    std::vector<std::pair<double, double>>& keys, std::vector<double>& slopes)
{
    if (count < 2 || count > size_t(kParticleTableMostKeys) || first + 3 * count > fields.size())
        return false;
    for (size_t k = 0; k < count; ++k)
    {
        double triple[3];
        if (!ParticleTableNumbers(fields, first + 3 * k, 3, nullptr, triple) || triple[0] < 0.0 || triple[0] > 1.0 ||
            (!keys.empty() && !(triple[0] > keys.back().first)))
            return false;
        keys.emplace_back(triple[0], triple[1]);
        slopes.push_back(triple[2]);
    }
    return true;
}

bool ParticleTableCurveLine(const std::vector<std::string>& fields, ParticleTableCurve& curve)
{
    if (fields.size() < 3)
        return false;
    const std::string& mode = fields[1];
    curve.given = true;
    if (mode == "constant")
    {
        curve.mode = kMinMaxCurveScalar;
        return fields.size() == 3 && ParticleTableNumbers(fields, 2, 1, nullptr, &curve.scalar);
    }
    if (mode == "constants")
    {
        curve.mode = kMinMaxCurveTwoScalars;
        double pair[2];
        if (fields.size() != 4 || !ParticleTableNumbers(fields, 2, 2, nullptr, pair))
            return false;
        curve.minScalar = pair[0];
        curve.scalar = pair[1];
        return true;
    }
    if (mode == "curve")
    {
        curve.mode = kMinMaxCurveCurve;
        return fields.size() % 2 == 1 && ParticleTableNumbers(fields, 2, 1, nullptr, &curve.scalar) &&
            ParticleTableKeys(fields, 3, (fields.size() - 3) / 2, curve.maxKeys);
    }
    if (mode == "curves")
    {
        curve.mode = kMinMaxCurveTwoCurves;
        double lower = 0;
        if (fields.size() < 4 || !ParticleTableNumbers(fields, 2, 1, nullptr, &curve.scalar) ||
            !ParticleTableNumbers(fields, 3, 1, nullptr, &lower) || lower != std::floor(lower) || lower < 2 || fields.size() % 2 != 0)
            return false;
        const size_t minCount = size_t(lower);
        const size_t total = (fields.size() - 4) / 2;
        return total > minCount && ParticleTableKeys(fields, 4, minCount, curve.minKeys) &&
            ParticleTableKeys(fields, 4 + 2 * minCount, total - minCount, curve.maxKeys);
    }
    if (mode == "smooth")
    {
        curve.mode = kMinMaxCurveCurve;
        return (fields.size() - 3) % 3 == 0 && ParticleTableNumbers(fields, 2, 1, nullptr, &curve.scalar) &&
            ParticleTableSmoothKeys(fields, 3, (fields.size() - 3) / 3, curve.maxKeys, curve.maxSlopes);
    }
    if (mode == "smooths")
    {
        curve.mode = kMinMaxCurveTwoCurves;
        double lower = 0;
        if (fields.size() < 4 || !ParticleTableNumbers(fields, 2, 1, nullptr, &curve.scalar) ||
            !ParticleTableNumbers(fields, 3, 1, nullptr, &lower) || lower != std::floor(lower) || lower < 2 || (fields.size() - 4) % 3 != 0)
            return false;
        const size_t minCount = size_t(lower);
        const size_t total = (fields.size() - 4) / 3;
        return total > minCount && ParticleTableSmoothKeys(fields, 4, minCount, curve.minKeys, curve.minSlopes) &&
            ParticleTableSmoothKeys(fields, 4 + 3 * minCount, total - minCount, curve.maxKeys, curve.maxSlopes);
    }
    return false;
}

bool ReadParticleTable(const std::string& path, ParticleTable& table, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read the set-up table " + path;
        return false;
    }
    bool haveCamera = false;
    bool open = false;
    std::set<std::string> names;
    size_t number = 0;
    for (std::string line; std::getline(file, line);)
    {
        ++number;
        const std::string where = "table line " + std::to_string(number) + ": ";
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; stream >> field;)
            fields.push_back(field);
        if (fields.empty())
            continue;
        const std::string& kind = fields[0];
        if (kind == "camera")
        {
            if (haveCamera || !table.systems.empty())
            {
                error = where + "the camera comes once, before every system";
                return false;
            }
            if (fields.size() != 7 || !ParticleTableNumbers(fields, 1, 3, "pos=", table.cameraPosition) ||
                !ParticleTableNumbers(fields, 4, 1, "fov=", &table.fieldOfView) || !ParticleTableNumbers(fields, 5, 1, "near=", &table.nearClip) ||
                !ParticleTableNumbers(fields, 6, 1, "far=", &table.farClip) || !(table.fieldOfView > 0 && table.fieldOfView < 180) ||
                !(table.nearClip > 0 && table.farClip > table.nearClip))
            {
                error = where + "a camera is camera pos=X Y Z fov=F near=N far=R with 0 < F < 180 and 0 < N < R";
                return false;
            }
            haveCamera = true;
            continue;
        }
        if (!haveCamera)
        {
            error = where + "the camera line comes first";
            return false;
        }
        if (kind == "gravity" && !open)
        {
            if (fields.size() != 4 || !ParticleTableNumbers(fields, 1, 3, nullptr, table.gravity))
            {
                error = where + "the gravity is gravity X Y Z";
                return false;
            }
            continue;
        }
        if (kind == "updates" && !open)
        {
            double updates = 0;
            if (fields.size() != 2 || !ParticleTableNumbers(fields, 1, 1, nullptr, &updates) || updates != std::floor(updates) ||
                updates < 1 || updates > kParticleTableMostUpdates)
            {
                error = where + "the updates are updates N, a whole number from 1 to " + std::to_string(kParticleTableMostUpdates);
                return false;
            }
            table.updates = int(updates);
            continue;
        }
        if (kind == "wind" && !open)
        {
            ParticleTableWind wind;
            double angles[2];
            if (fields.size() != 11 || (fields[1] != "directional" && fields[1] != "radial") ||
                !ParticleTableNumbers(fields, 2, 3, "pos=", wind.position) || !ParticleTableNumbers(fields, 5, 1, "rotx=", &angles[0]) ||
                !ParticleTableNumbers(fields, 6, 1, "roty=", &angles[1]) || !ParticleTableNumbers(fields, 7, 1, "main=", &wind.main) ||
                !ParticleTableNumbers(fields, 8, 1, "pulse=", &wind.pulse) || !ParticleTableNumbers(fields, 9, 1, "frequency=", &wind.frequency) ||
                !ParticleTableNumbers(fields, 10, 1, "radius=", &wind.radius) || !(wind.radius > 0) ||
                table.winds.size() >= size_t(kParticleTableMostWinds))
            {
                error = where + "a wind is wind directional|radial pos=X Y Z rotx=DEG roty=DEG main=M pulse=P frequency=F radius=R "
                    "with R above 0, " + std::to_string(kParticleTableMostWinds) + " at most";
                return false;
            }
            wind.radial = fields[1] == "radial";
            wind.pitch = angles[0];
            wind.yaw = angles[1];
            table.winds.push_back(wind);
            continue;
        }
        if (kind == "box" && !open)
        {
            ParticleTableBox box;
            if (fields.size() != 8 || !ParticleTableNumbers(fields, 1, 3, "pos=", box.position) ||
                !ParticleTableNumbers(fields, 4, 3, "size=", box.size) || !ParticleTableNumbers(fields, 7, 1, "rotz=", &box.degrees) ||
                !(box.size[0] > 0 && box.size[1] > 0 && box.size[2] > 0) || table.boxes.size() >= size_t(kParticleTableMostBoxes))
            {
                error = where + "a box is box pos=X Y Z size=X Y Z rotz=DEG with sizes above 0, " +
                    std::to_string(kParticleTableMostBoxes) + " at most";
                return false;
            }
            table.boxes.push_back(box);
            continue;
        }
        if (kind == "system")
        {
            ParticleTableSystem system;
            if (open || fields.size() != 9 || fields[2].compare(0, 5, "seed=") != 0 ||
                !ParticleTableNumbers(fields, 3, 3, "pos=", system.position) || !ParticleTableNumbers(fields, 6, 3, "dir=", system.direction))
            {
                error = where + "a system is system NAME seed=S pos=X Y Z dir=X Y Z, after the end of the one before";
                return false;
            }
            const std::string seedText = fields[2].substr(5);
            const bool digits = !seedText.empty() && seedText.size() <= 10 &&
                seedText.find_first_not_of("0123456789") == std::string::npos;
            const unsigned long long wholeSeed = digits ? std::strtoull(seedText.c_str(), nullptr, 10) : ~0ull;
            const double length = std::sqrt(system.direction[0] * system.direction[0] + system.direction[1] * system.direction[1] +
                system.direction[2] * system.direction[2]);
            if (wholeSeed > 0xFFFFFFFFull || std::fabs(length - 1.0) > 1e-6)
            {
                error = where + "a seed is a whole number below 2^32 and a direction has unit length";
                return false;
            }
            if (!names.insert(fields[1]).second || table.systems.size() >= size_t(kParticleTableMostSystems))
            {
                error = where + "a second system " + fields[1] + " or more than " + std::to_string(kParticleTableMostSystems) + " systems";
                return false;
            }
            system.name = fields[1];
            system.seed = uint32_t(wholeSeed);
            table.systems.push_back(system);
            open = true;
            continue;
        }
        if (!open)
        {
            error = where + "no setting " + kind + " outside a system";
            return false;
        }
        ParticleTableSystem& system = table.systems.back();
        if (kind == "end" && fields.size() == 1)
        {
            open = false;
            continue;
        }
        if (kind == "duration")
        {
            if (fields.size() != 2 || !ParticleTableNumbers(fields, 1, 1, nullptr, &system.duration) || system.duration < 0.1)
            {
                error = where + "a duration is duration D of at least 0.1";
                return false;
            }
            continue;
        }
        if ((kind == "size3D" || kind == "rotation3D") && fields.size() == 1)
        {
            (kind == "size3D" ? system.size3D : system.rotation3D) = true;
            continue;
        }
        if (kind == "color" && fields.size() == 18 && fields[1] == "gradients")
        {
            for (int g = 0; g < 4; ++g)
            {
                if (!ParticleTableNumbers(fields, size_t(2 + 4 * g), 4, nullptr, system.gradientColors[g]))
                {
                    error = where + "two gradients are color gradients R G B A R G B A R G B A R G B A";
                    return false;
                }
            }
            system.twoGradients = true;
            continue;
        }
        if (kind == "gradient")
        {
            // Counts first, so that the line's length is known before any key is read.
            double counts[2] = {0, 0};
            const int which = fields.size() > 1 ? (fields[1] == "lower" ? 0 : fields[1] == "upper" ? 1 : -1) : -1;
            bool good = which >= 0 && fields.size() >= 4 && ParticleTableNumbers(fields, 2, 2, nullptr, counts) && counts[0] >= 2 &&
                counts[0] <= 8 && counts[1] >= 2 && counts[1] <= 8 && counts[0] == std::floor(counts[0]) &&
                counts[1] == std::floor(counts[1]) && fields.size() == 4 + 4 * size_t(counts[0]) + 2 * size_t(counts[1]);
            std::vector<std::array<double, 4>> colorKeys;
            std::vector<std::array<double, 2>> alphaKeys;
            for (size_t k = 0; good && k < size_t(counts[0]); ++k)
            {
                std::array<double, 4> key {};
                good = ParticleTableNumbers(fields, 4 + 4 * k, 4, nullptr, key.data()) && key[0] >= 0 && key[0] <= 1 &&
                    (colorKeys.empty() || key[0] > colorKeys.back()[0]);
                colorKeys.push_back(key);
            }
            const size_t alphaAt = 4 + 4 * colorKeys.size();
            for (size_t k = 0; good && k < size_t(counts[1]); ++k)
            {
                std::array<double, 2> key {};
                good = ParticleTableNumbers(fields, alphaAt + 2 * k, 2, nullptr, key.data()) && key[0] >= 0 && key[0] <= 1 &&
                    (alphaKeys.empty() || key[0] > alphaKeys.back()[0]);
                alphaKeys.push_back(key);
            }
            if (!good)
            {
                error = where + "a gradient is gradient lower|upper C A, then C colour keys TIME R G B and A alpha keys TIME A "
                    "(2 to 8 of each, times rising from 0 to 1)";
                return false;
            }
            system.gradientColorKeys[which] = std::move(colorKeys);
            system.gradientAlphaKeys[which] = std::move(alphaKeys);
            continue;
        }
        if (kind == "color")
        {
            const bool two = fields.size() == 10 && fields[1] == "colors";
            if (!(two || (fields.size() == 6 && fields[1] == "color")) ||
                !ParticleTableNumbers(fields, 2, 4, nullptr, two ? system.minColor : system.maxColor) ||
                (two && !ParticleTableNumbers(fields, 6, 4, nullptr, system.maxColor)))
            {
                error = where + "a colour is color color R G B A, color colors R G B A R G B A or color gradients and four colours";
                return false;
            }
            system.twoColors = two;
            continue;
        }
        if (kind == "collision")
        {
            const bool world = fields.size() == 4 && fields[1] == "world";
            const bool plane = fields.size() == 7 && fields[1] == "plane";
            const size_t at = plane ? 5 : 2;
            if (!(world || plane) || (plane && !ParticleTableNumbers(fields, 2, 3, "pos=", system.planePosition)) ||
                !ParticleTableNumbers(fields, at, 1, "bounce=", &system.bounce) ||
                !ParticleTableNumbers(fields, at + 1, 1, "dampen=", &system.dampen) || !(system.bounce >= 0 && system.bounce <= 2) ||
                !(system.dampen >= 0 && system.dampen <= 1))
            {
                error = where + "a collision is collision world bounce=B dampen=D or collision plane pos=X Y Z bounce=B dampen=D, "
                    "B from 0 to 2 and D from 0 to 1";
                return false;
            }
            system.collision = world ? 1 : 2;
            continue;
        }
        if (kind == "mesh")
        {
            std::array<double, 12> triangle {};
            if (fields.size() != 13 || !ParticleTableNumbers(fields, 1, 9, nullptr, triangle.data()) ||
                !ParticleTableNumbers(fields, 10, 3, "normal=", triangle.data() + 9) ||
                system.meshTriangles.size() >= kParticleTableMostMeshTriangles)
            {
                error = where + "a mesh triangle is mesh X Y Z X Y Z X Y Z normal=X Y Z, " +
                    std::to_string(kParticleTableMostMeshTriangles) + " at most";
                return false;
            }
            system.meshTriangles.push_back(triangle);
            continue;
        }
        if (kind == "burst")
        {
            ParticleTableBurst burst;
            double values[5] = {0, 0, 0, 0, -1};
            const size_t given = fields.size() - 1;
            if ((given != 4 && given != 5) || !ParticleTableNumbers(fields, 1, given, nullptr, values) || values[1] < 0 ||
                values[2] < 0 || values[2] != std::floor(values[2]) || values[3] < 0.01 || (given == 5 && values[4] < values[1]) ||
                system.bursts.size() >= size_t(EmissionModule::kMaxBursts))
            {
                error = where + "a burst is burst TIME COUNT CYCLES INTERVAL [MOST] (COUNT and CYCLES at least 0, INTERVAL at least "
                    "0.01, MOST at least COUNT), 8 at most";
                return false;
            }
            burst.most = values[4];
            burst.time = values[0];
            burst.count = values[1];
            burst.cycles = values[2];
            burst.interval = values[3];
            system.bursts.push_back(burst);
            continue;
        }
        if (kind == "shape")
        {
            double values[6];
            const bool cone = fields.size() == 7 && fields[1] == "cone" && ParticleTableNumbers(fields, 2, 5, nullptr, values) &&
                values[0] >= 0 && values[0] < 90 && values[1] > 0 && values[2] >= 0 && values[2] <= 1 && values[3] > 0 &&
                values[3] <= 360 && values[4] >= 0 && values[4] <= 3 && values[4] == std::floor(values[4]);
            const bool sphere = fields.size() == 4 && (fields[1] == "sphere" || fields[1] == "hemisphere") &&
                ParticleTableNumbers(fields, 2, 2, nullptr, values) && values[0] > 0 && values[1] >= 0 && values[1] <= 1;
            const bool box = fields.size() == 8 && fields[1] == "boxshell" && ParticleTableNumbers(fields, 2, 6, nullptr, values) &&
                values[0] > 0 && values[1] > 0 && values[2] > 0 && values[3] >= 0 && values[3] <= 1 && values[4] >= 0 &&
                values[4] <= 1 && values[5] >= 0 && values[5] <= 1;
            if (!cone && !box && !sphere)
            {
                error = where + "a shape is shape cone ANGLE RADIUS THICKNESS ARC MODE (0 <= ANGLE < 90, RADIUS above 0, THICKNESS "
                    "0 to 1, ARC above 0 up to 360, MODE 0 to 3), shape boxshell SX SY SZ TX TY TZ (scales above 0, thicknesses 0 to 1) or "
                    "shape sphere|hemisphere RADIUS THICKNESS";
                return false;
            }
            if (sphere)
            {
                system.shapeType = fields[1] == "sphere" ? ShapeModule::kShapeSphere : ShapeModule::kShapeHemisphere;
                system.shapeRadius = values[0];
                system.shapeThickness = values[1];
            }
            else if (cone)
            {
                system.shapeType = ShapeModule::kShapeCone;
                system.shapeAngle = values[0];
                system.shapeRadius = values[1];
                system.shapeThickness = values[2];
                system.shapeArc = values[3];
                system.shapeArcMode = int32_t(values[4]);
            }
            else
            {
                system.shapeType = ShapeModule::kShapeBoxShell;
                std::copy_n(values, 3, system.shapeScale);
                std::copy_n(values + 3, 3, system.boxThickness);
            }
            continue;
        }
        if (kind == "sizeBySpeedRange" || kind == "rotationBySpeedRange")
        {
            double* range = kind == "sizeBySpeedRange" ? system.sizeBySpeedRange : system.rotationBySpeedRange;
            if (fields.size() != 3 || !ParticleTableNumbers(fields, 1, 2, nullptr, range) || !(range[1] >= range[0] + 0.001))
            {
                error = where + "a speed range is " + kind + " LOW HIGH with HIGH at least LOW + 0.001";
                return false;
            }
            continue;
        }
        if (kind == "noise")
        {
            double values[4];
            if (fields.size() != 5 || !ParticleTableNumbers(fields, 1, 4, nullptr, values) || !(values[1] >= 0.0001) ||
                values[2] < 1 || values[2] > 4 || values[2] != std::floor(values[2]) || values[3] < 0 || values[3] > 2 ||
                values[3] != std::floor(values[3]))
            {
                error = where + "a noise is noise STRENGTH FREQUENCY OCTAVES QUALITY (FREQUENCY at least 0.0001, OCTAVES 1 to 4, "
                    "QUALITY 0 to 2)";
                return false;
            }
            system.noise = true;
            system.noiseStrength = values[0];
            system.noiseFrequency = values[1];
            system.noiseOctaves = int32_t(values[2]);
            system.noiseQuality = int32_t(values[3]);
            continue;
        }
        if (kind == "externalForces")
        {
            if (fields.size() != 2 || !ParticleTableNumbers(fields, 1, 1, nullptr, &system.externalForces))
            {
                error = where + "external forces are externalForces MULTIPLIER";
                return false;
            }
            continue;
        }
        if (kind == "move")
        {
            if (fields.size() != 4 || !ParticleTableNumbers(fields, 1, 3, nullptr, system.move))
            {
                error = where + "a move is move VX VY VZ";
                return false;
            }
            continue;
        }
        if (kind == "inherit")
        {
            std::vector<std::string> curve(fields.begin() + (fields.size() > 1 ? 1 : 0), fields.end());
            if (fields.size() < 2 || (fields[1] != "initial" && fields[1] != "current") || !ParticleTableCurveLine(curve, system.inheritCurve))
            {
                error = where + "an inherited velocity is inherit initial|current CURVE";
                return false;
            }
            system.inheritMode = fields[1] == "initial" ? 0 : 1;
            continue;
        }
        if (kind == "limit")
        {
            double values[3];
            if (fields.size() != 4 || !ParticleTableNumbers(fields, 1, 3, nullptr, values) || !(values[0] > 0) || values[1] < 0 ||
                values[1] > 1 || values[2] < 0)
            {
                error = where + "a limit is limit SPEED DAMPEN DRAG (SPEED above 0, DAMPEN 0 to 1, DRAG at least 0)";
                return false;
            }
            system.limit = true;
            system.limitMagnitude = values[0];
            system.limitDampen = values[1];
            system.limitDrag = values[2];
            continue;
        }
        if (kind == "colorOverLifetime" || kind == "colorBySpeed")
        {
            const bool bySpeed = kind == "colorBySpeed";
            ParticleTableGradient gradient;
            if ((bySpeed && (fields.size() < 3 || !ParticleTableNumbers(fields, 1, 2, nullptr, system.colorBySpeedRange) ||
                                !(system.colorBySpeedRange[1] >= system.colorBySpeedRange[0] + 0.001))) ||
                !ParticleTableGradientFields(fields, bySpeed ? 3 : 1, gradient))
            {
                error = where + "a colour module is colorOverLifetime MODE T R G B ... or colorBySpeed LOW HIGH MODE T R G B ... "
                    "(MODE blend or fixed, 2 to 8 keys at rising times from 0 to 1, HIGH at least LOW + 0.001)";
                return false;
            }
            (bySpeed ? system.speedColor : system.lifetimeColor) = gradient;
            continue;
        }
        if (kind == "arcSpread")
        {
            if (fields.size() != 2 || !ParticleTableNumbers(fields, 1, 1, nullptr, &system.shapeArcSpread) ||
                system.shapeArcSpread < 0 || system.shapeArcSpread > 1)
            {
                error = where + "an arc spread is arcSpread S with S from 0 to 1";
                return false;
            }
            continue;
        }
        if (kind == "randomDirection")
        {
            if (fields.size() != 2 || !ParticleTableNumbers(fields, 1, 1, nullptr, &system.randomDirection) ||
                system.randomDirection < 0 || system.randomDirection > 1)
            {
                error = where + "a random direction is randomDirection A with A from 0 to 1";
                return false;
            }
            continue;
        }
        bool known = false;
        for (int c = 0; c < kParticleTableCurves && !known; ++c)
        {
            if (kind != kParticleTableCurveNames[c])
                continue;
            known = true;
            if (!ParticleTableCurveLine(fields, system.curves[c]))
            {
                error = where + "a value is " + kind +
                    " constant V, constants MIN MAX, curve SCALAR T V T V ... or curves SCALAR N T V ... (2 to 16 keys each, "
                    "times from 0 to 1 rising)";
                return false;
            }
        }
        if (!known)
        {
            error = where + "no setting " + kind;
            return false;
        }
    }
    if (!haveCamera)
    {
        error = "the table holds no camera line";
        return false;
    }
    if (open)
    {
        error = "the system " + table.systems.back().name + " has no end line";
        return false;
    }
    return true;
}

// The keys joined by straight segments: each key's slopes those of the segments beside it; or,
// with `slopes`, each key's own.
void SetParticleTableKeys(AnimationCurveFloat& curve, const std::vector<std::pair<double, double>>& keys,
    const std::vector<double>& slopes = {})
{
    curve.GetKeys().clear();
    for (size_t k = 0; k < keys.size(); ++k)
    {
        Keyframe<float> key(float(keys[k].first), float(keys[k].second));
        const auto slope = [&keys](size_t a) {
            return float((keys[a + 1].second - keys[a].second) / (keys[a + 1].first - keys[a].first));
        };
        key.inSlope = k > 0 ? slope(k - 1) : slope(0);
        key.outSlope = k + 1 < keys.size() ? slope(k) : slope(k - 1);
        if (!slopes.empty())
            key.inSlope = key.outSlope = float(slopes[k]);
        curve.GetKeys().push_back(key);
    }
    curve.InvalidateCache();
}

void SetParticleTableCurve(MinMaxCurve& target, const ParticleTableCurve& curve)
{
    target.Reset(curve.mode, float(curve.scalar));
    target.SetMinScalar(float(curve.minScalar));
    if (curve.mode == kMinMaxCurveCurve || curve.mode == kMinMaxCurveTwoCurves)
        SetParticleTableKeys(target.GetMaxCurve()->curve, curve.maxKeys, curve.maxSlopes);
    if (curve.mode == kMinMaxCurveTwoCurves)
        SetParticleTableKeys(target.GetMinCurve()->curve, curve.minKeys, curve.minSlopes);
    target.RefreshOptimizedFlag();
}

// A gradient of the table's colour keys, opaque throughout.
void SetParticleTableGradient(MinMaxGradient& target, const ParticleTableGradient& entry)
{
    target.Reset(kMinMaxGradientGradient);
    GradientColorKey keys[8];
    for (size_t k = 0; k < entry.keys.size(); ++k)
        keys[k] = {ColorRGBAf(float(entry.keys[k][1]), float(entry.keys[k][2]), float(entry.keys[k][3]), 1.0f), float(entry.keys[k][0])};
    const GradientAlphaKey opaque[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    Gradient* gradient = target.GetMaxGradient();
    gradient->SetKeys(keys, int(entry.keys.size()), opaque, 2);
    gradient->m_Mode = entry.fixed ? kGradientModeFixed : kGradientModeBlend;
}

struct ParticleTableState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    std::vector<GameObject*> systems;
    // The boxes and the planes' transforms.
    std::vector<GameObject*> colliders;
    std::vector<Mesh*> meshes;
    Shader* shader = nullptr;
    std::string shaderPath;
    Material* material = nullptr;
    Texture2D* white = nullptr;
    PhysicsManager* physics = nullptr;
    // The wind zones' GameObjects, and the time manager installed for their pulse.
    std::vector<GameObject*> winds;
    TimeManager* time = nullptr;
    bool physicsStarted = false;
    bool ownPhysicsService = false;
    bool classInitialized = false;
    std::vector<uint8_t> frame;
} s_ParticleTable;

ParticleSystem* TableSystemOf(GameObject* gameObject)
{
    return static_cast<ParticleSystem*>(FindComponentOfType(*gameObject, *ParticleSystem::GetClassTypeRecord()));
}

ParticleSystemRenderer* TableRendererOf(GameObject* gameObject)
{
    return static_cast<ParticleSystemRenderer*>(FindComponentOfType(*gameObject, *ParticleSystemRenderer::GetClassTypeRecord()));
}

void FillParticleTableWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

// The fixture shader written into a file of the scene's folder by the project's writer and loaded
// from it as a game's shader is.
bool LoadParticleTableShader(GfxSceneContext& context)
{
    SerializedFileFixture fixture;
    std::string error;
    if (!AddParticleUnlitFixtureShader(fixture, kParticleTableShaderPathID, error))
    {
        context.Log("particles: the particle shader was not made: %s\n", error.c_str());
        return false;
    }
    const std::string path = context.outFolder + "/" + kParticleTableShaderFile;
    StoredObjectManager* manager = GetStoredObjectManager();
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())) || manager == nullptr)
    {
        context.Log("particles: %s was not written\n", path.c_str());
        return false;
    }
    s_ParticleTable.shaderPath = path;
    const int32_t instanceID = manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), kParticleTableShaderPathID);
    s_ParticleTable.shader = dynamic_cast<Shader*>(LoadObjectForInstanceID(instanceID));
    if (s_ParticleTable.shader == nullptr || !s_ParticleTable.shader->IsSupported())
    {
        context.Log("particles: %s did not load as a supported shader\n", kParticleUnlitFixtureShaderName);
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    s_ParticleTable.material = MakeGfxSceneColorMaterial(*s_ParticleTable.shader, white);
    // The harness makes no built-in white of its own: the material is given one.
    s_ParticleTable.white = CreateBuiltinTexture2D("ParticleTableWhite", 4, 4, kTexFormatRGBA32, &FillParticleTableWhite, 0, false);
    if (s_ParticleTable.material == nullptr || s_ParticleTable.white == nullptr)
    {
        context.Log("particles: the particle material or its texture could not be made\n");
        return false;
    }
    s_ParticleTable.material->SetTexture(PropertyNameToId("_MainTex"), s_ParticleTable.white);
    return true;
}

bool StartParticleTablePhysics(GfxSceneContext& context, const ParticleTable& table)
{
    InitializePhysics();
    s_ParticleTable.physicsStarted = true;
    s_ParticleTable.physics = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
    if (s_ParticleTable.physics == nullptr || !SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, s_ParticleTable.physics))
    {
        context.Log("particles: the physics manager could not be installed\n");
        return false;
    }
    s_ParticleTable.physics->Reset();
    // The particles ask the physics module's published interface for the scene's gravity.
    s_ParticleTable.ownPhysicsService = !GetPhysicsModuleInterface().IsModulePresent();
    if (s_ParticleTable.ownPhysicsService)
        CreatePhysicsModuleInterface();
    s_ParticleTable.physics->SetGravity(Vector3f(float(table.gravity[0]), float(table.gravity[1]), float(table.gravity[2])));
    return true;
}

// The zone is in the wind manager's list while its GameObject is active.
bool MakeParticleTableWind(GfxSceneContext& context, const ParticleTableWind& wind)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags("Wind", false, 0, {"Transform", "WindZone"});
    s_ParticleTable.winds.push_back(&gameObject);
    WindZone* zone = static_cast<WindZone*>(FindComponentOfType(gameObject, *WindZone::GetClassTypeRecord()));
    if (zone == nullptr)
    {
        context.Log("particles: the WindZone did not attach\n");
        return false;
    }
    zone->SetMode(wind.radial ? 1 : 0);
    zone->SetRadius(float(wind.radius));
    zone->SetWindMain(float(wind.main));
    zone->SetWindPulseMagnitude(float(wind.pulse));
    zone->SetWindPulseFrequency(float(wind.frequency));
    Transform& transform = *gameObject.GetTransform();
    const float toRadians = float(kParticleTablePi / 180.0);
    transform.SetPositionAndRotation(Vector3f(float(wind.position[0]), float(wind.position[1]), float(wind.position[2])),
        AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), float(wind.yaw) * toRadians) *
            AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), float(wind.pitch) * toRadians));
    gameObject.Activate();
    return true;
}

// The box's collider is in the physics scene once active: the particle queries read it there.
bool MakeParticleTableBox(GfxSceneContext& context, const ParticleTableBox& box)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags("Box", false, 0, {"Transform", "BoxCollider"});
    s_ParticleTable.colliders.push_back(&gameObject);
    BoxCollider* collider = static_cast<BoxCollider*>(FindComponentOfType(gameObject, *BoxCollider::GetClassTypeRecord()));
    if (collider == nullptr)
    {
        context.Log("particles: the BoxCollider did not attach\n");
        return false;
    }
    collider->SetSize(Vector3f(float(box.size[0]), float(box.size[1]), float(box.size[2])));
    Transform& transform = *gameObject.GetTransform();
    transform.SetPosition(Vector3f(float(box.position[0]), float(box.position[1]), float(box.position[2])));
    transform.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), float(box.degrees * kParticleTablePi / 180.0)));
    gameObject.Activate();
    return true;
}

void SetParticleTableCollision(const ParticleTableSystem& entry, CollisionModule& collision)
{
    if (entry.collision == 0)
        return;
    collision.SetEnabled(true);
    collision.bounce.Reset(kMinMaxCurveScalar, float(entry.bounce));
    collision.dampen.Reset(kMinMaxCurveScalar, float(entry.dampen));
    collision.bounce.RefreshOptimizedFlag();
    collision.dampen.RefreshOptimizedFlag();
    collision.type = entry.collision == 1 ? 1 : 0;
    collision.collisionMode = 0;
    collision.quality = 0;
    if (entry.collision == 2)
    {
        // The plane is the transform's: its up axis the normal.
        GameObject& plane = CreateGameObjectWithHideFlags((entry.name + "Plane").c_str(), false, 0, {"Transform"});
        s_ParticleTable.colliders.push_back(&plane);
        plane.GetTransform()->SetPosition(
            Vector3f(float(entry.planePosition[0]), float(entry.planePosition[1]), float(entry.planePosition[2])));
        plane.Activate();
        collision.planes[0] = plane.GetTransform()->GetInstanceID();
    }
}

// A mesh of the table's triangles, each of its own three vertices sharing its normal: particles
// leave from inside them in Triangle placement, along the normals.
void SetParticleTableMeshShape(const ParticleTableSystem& entry, ShapeModule& shape)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    s_ParticleTable.meshes.push_back(mesh);
    std::vector<Vector3f> corners;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;
    for (const std::array<double, 12>& triangle : entry.meshTriangles)
    {
        for (int c = 0; c < 3; ++c)
        {
            indices.push_back(uint16_t(corners.size()));
            corners.emplace_back(float(triangle[size_t(3 * c)]), float(triangle[size_t(3 * c + 1)]), float(triangle[size_t(3 * c + 2)]));
            normals.emplace_back(float(triangle[9]), float(triangle[10]), float(triangle[11]));
        }
    }
    mesh->SetVertices(corners.data(), uint32_t(corners.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    shape.SetEnabled(true);
    shape.type = ShapeModule::kShapeMesh;
    shape.placementMode = 2;
    shape.useMeshColors = false;
    shape.mesh = mesh->GetInstanceID();
}

GameObject* MakeParticleTableSystem(GfxSceneContext& context, const ParticleTableSystem& entry, int updates)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(entry.name.c_str(), false, 0, {"Transform", "ParticleSystem"});
    ParticleSystem* system = TableSystemOf(&gameObject);
    ParticleSystemRenderer* renderer = TableRendererOf(&gameObject);
    if (system == nullptr || renderer == nullptr)
    {
        context.Log("particles: the ParticleSystem or its renderer did not attach\n");
        DestroyGameObject(gameObject);
        return nullptr;
    }
    Transform& transform = *gameObject.GetTransform();
    transform.SetPosition(Vector3f(float(entry.position[0]), float(entry.position[1]), float(entry.position[2])));
    // The turn that takes the transform's z (the emission direction) onto the table's direction.
    const double* d = entry.direction;
    const double axis[3] = {-d[1], d[0], 0.0};
    const double axisLength = std::hypot(axis[0], axis[1]);
    const double angle = std::atan2(axisLength, d[2]);
    if (axisLength > 1e-12)
        transform.SetRotation(AxisAngleToQuaternion(
            Vector3f(float(axis[0] / axisLength), float(axis[1] / axisLength), 0.0f), float(angle)));
    else if (d[2] < 0.0)
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), float(kParticleTablePi)));

    ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    settings.moveWithTransform = kParticleSimulationWorld;
    settings.looping = true;
    settings.playOnAwake = false;
    settings.lengthInSec = float(entry.duration);
    system->SetRandomSeed(entry.seed);
    ParticleSystemModules& modules = system->GetModules();
    ShapeModule& shape = modules.shape;
    shape.SetEnabled(entry.shapeType >= 0);
    if (entry.shapeType >= 0)
    {
        shape.type = entry.shapeType;
        shape.angle = float(entry.shapeAngle);
        shape.radius.value = float(entry.shapeRadius);
        shape.radiusThickness = float(entry.shapeThickness);
        shape.arc.value = float(entry.shapeArc);
        shape.arc.mode = entry.shapeArcMode;
        shape.arc.spread = float(entry.shapeArcSpread);
        shape.scale = Vector3f(float(entry.shapeScale[0]), float(entry.shapeScale[1]), float(entry.shapeScale[2]));
        shape.boxThickness = Vector3f(float(entry.boxThickness[0]), float(entry.boxThickness[1]), float(entry.boxThickness[2]));
        shape.randomDirectionAmount = float(entry.randomDirection);
    }
    InitialModule& initial = modules.initial;
    MinMaxCurve* targets[kParticleTableCurves] = {&initial.startLifetime, &initial.startSpeed, &initial.startSize,
        &initial.startSizeY, &initial.startSizeZ, &initial.startRotation, &initial.startRotationX, &initial.startRotationY,
        &initial.gravityModifier, &modules.emission.rateOverTime, &modules.velocity.x, &modules.velocity.y, &modules.velocity.z,
        &modules.size.curve, &modules.rotation.curve, &modules.sizeBySpeed.curve, &modules.rotationBySpeed.curve,
        &modules.shape.arc.speed, &modules.noise.scrollSpeed, &modules.noise.remapX, &modules.noise.rotationAmount,
        &modules.noise.sizeAmount, &modules.force.x, &modules.force.y, &modules.force.z, &modules.noise.strength,
        &modules.noise.strengthY, &modules.noise.strengthZ, &modules.noise.remapY, &modules.noise.remapZ};
    for (int c = 0; c < kParticleTableCurves; ++c)
        if (entry.curves[c].given)
            SetParticleTableCurve(*targets[c], entry.curves[c]);
    const auto given = [&entry](int first, int count) {
        return std::any_of(entry.curves + first, entry.curves + first + count, [](const ParticleTableCurve& c) { return c.given; });
    };
    modules.velocity.SetEnabled(given(kParticleTableVelocityX, 3));
    modules.size.SetEnabled(given(kParticleTableSizeOverLifetime, 1));
    modules.rotation.SetEnabled(given(kParticleTableRotationOverLifetime, 1));
    modules.sizeBySpeed.SetEnabled(given(kParticleTableSizeBySpeed, 1));
    modules.sizeBySpeed.range = Vector2f(float(entry.sizeBySpeedRange[0]), float(entry.sizeBySpeedRange[1]));
    modules.rotationBySpeed.SetEnabled(given(kParticleTableRotationBySpeed, 1));
    modules.noise.SetEnabled(entry.noise);
    if (entry.noise)
    {
        if (!entry.curves[kParticleTableNoiseStrengthX].given)
            modules.noise.strength.Reset(kMinMaxCurveScalar, float(entry.noiseStrength));
        modules.noise.separateAxes = given(kParticleTableNoiseStrengthX, 3);
        modules.noise.frequency = float(entry.noiseFrequency);
        modules.noise.octaves = entry.noiseOctaves;
        modules.noise.quality = entry.noiseQuality;
        modules.noise.remapEnabled = given(kParticleTableNoiseRemap, 1);
    }
    modules.force.SetEnabled(given(kParticleTableForceX, 3));
    modules.force.inWorldSpace = true;
    modules.inheritVelocity.SetEnabled(entry.inheritMode >= 0);
    if (entry.inheritMode >= 0)
    {
        modules.inheritVelocity.mode = entry.inheritMode;
        SetParticleTableCurve(modules.inheritVelocity.curve, entry.inheritCurve);
    }
    modules.externalForces.SetEnabled(entry.externalForces >= 0);
    if (entry.externalForces >= 0)
        modules.externalForces.multiplier = float(entry.externalForces);
    modules.clampVelocity.SetEnabled(entry.limit);
    if (entry.limit)
    {
        modules.clampVelocity.magnitude.Reset(kMinMaxCurveScalar, float(entry.limitMagnitude));
        modules.clampVelocity.dampen = float(entry.limitDampen);
        modules.clampVelocity.drag.Reset(kMinMaxCurveScalar, float(entry.limitDrag));
    }
    modules.color.SetEnabled(entry.lifetimeColor.given);
    if (entry.lifetimeColor.given)
        SetParticleTableGradient(modules.color.gradient, entry.lifetimeColor);
    modules.colorBySpeed.SetEnabled(entry.speedColor.given);
    if (entry.speedColor.given)
    {
        SetParticleTableGradient(modules.colorBySpeed.gradient, entry.speedColor);
        modules.colorBySpeed.range = Vector2f(float(entry.colorBySpeedRange[0]), float(entry.colorBySpeedRange[1]));
    }
    modules.rotationBySpeed.range = Vector2f(float(entry.rotationBySpeedRange[0]), float(entry.rotationBySpeedRange[1]));
    initial.size3D = entry.size3D;
    initial.rotation3D = entry.rotation3D;
    const ColorRGBAf minColor(float(entry.minColor[0]), float(entry.minColor[1]), float(entry.minColor[2]), float(entry.minColor[3]));
    const ColorRGBAf maxColor(float(entry.maxColor[0]), float(entry.maxColor[1]), float(entry.maxColor[2]), float(entry.maxColor[3]));
    initial.startColor.Reset(entry.twoGradients ? kMinMaxGradientTwoGradients
                                                : entry.twoColors ? kMinMaxGradientTwoColors : kMinMaxGradientColor);
    initial.startColor.SetMinColor(minColor);
    initial.startColor.SetMaxColor(maxColor);
    if (entry.twoGradients)
    {
        const GradientAlphaKey opaque[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
        Gradient* gradients[2] = {initial.startColor.GetMinGradient(), initial.startColor.GetMaxGradient()};
        for (int g = 0; g < 2; ++g)
        {
            const double* a = entry.gradientColors[2 * g];
            const double* b = entry.gradientColors[2 * g + 1];
            const GradientColorKey keys[2] = {{ColorRGBAf(float(a[0]), float(a[1]), float(a[2]), float(a[3])), 0.0f},
                {ColorRGBAf(float(b[0]), float(b[1]), float(b[2]), float(b[3])), 1.0f}};
            gradients[g]->SetKeys(keys, 2, opaque, 2);
            if (!entry.gradientColorKeys[g].empty())
            {
                GradientColorKey colorKeys[8];
                GradientAlphaKey alphaKeys[8];
                const size_t colors = entry.gradientColorKeys[g].size(), alphas = entry.gradientAlphaKeys[g].size();
                for (size_t k = 0; k < colors; ++k)
                {
                    const std::array<double, 4>& key = entry.gradientColorKeys[g][k];
                    colorKeys[k] = GradientColorKey{ColorRGBAf(float(key[1]), float(key[2]), float(key[3]), 1.0f), float(key[0])};
                }
                for (size_t k = 0; k < alphas; ++k)
                    alphaKeys[k] = GradientAlphaKey{float(entry.gradientAlphaKeys[g][k][1]), float(entry.gradientAlphaKeys[g][k][0])};
                gradients[g]->SetKeys(colorKeys, int(colors), alphaKeys, int(alphas));
            }
            gradients[g]->m_Mode = kGradientModeBlend;
        }
    }
    modules.emission.burstCount = int32_t(entry.bursts.size());
    for (size_t b = 0; b < entry.bursts.size(); ++b)
    {
        ParticleBurst& burst = modules.emission.bursts[b];
        burst.Reset();
        burst.time = float(entry.bursts[b].time);
        if (entry.bursts[b].most >= 0)
        {
            burst.countCurve.Reset(kMinMaxCurveTwoScalars, float(entry.bursts[b].most));
            burst.countCurve.SetMinScalar(float(entry.bursts[b].count));
        }
        else
            burst.countCurve.Reset(kMinMaxCurveScalar, float(entry.bursts[b].count));
        burst.cycleCount = uint32_t(entry.bursts[b].cycles);
        burst.repeatInterval = float(entry.bursts[b].interval);
    }
    SetParticleTableCollision(entry, modules.collision);
    if (!entry.meshTriangles.empty())
        SetParticleTableMeshShape(entry, modules.shape);
    renderer->SetRenderMode(0);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(s_ParticleTable.material->GetInstanceID(), 0);
    gameObject.Activate();
    system->Play();
    for (int update = 0; update < updates; ++update)
    {
        if (entry.move[0] != 0 || entry.move[1] != 0 || entry.move[2] != 0)
        {
            double at[3];
            for (int a = 0; a < 3; ++a)
                at[a] = entry.position[a] + entry.move[a] * update * double(kParticleTableStep);
            transform.SetPosition(Vector3f(float(at[0]), float(at[1]), float(at[2])));
        }
        // The wind's pulse reads the time since the level loaded: the updates' time, here.
        if (s_ParticleTable.time != nullptr)
            s_ParticleTable.time->SetFrameTime(double(update + 1) * double(kParticleTableStep));
        system->UpdateImmediate(false, false, 0, kParticleTableStep);
    }
    // Held where it stands for the frame, as a system a script simulated is.
    system->Pause();
    return &gameObject;
}

// The storage in the records' form, in storage order (the order the renderer draws).
ParticleRecords ReadBackParticleTable(const ParticleTable& table)
{
    ParticleRecords records;
    for (int i = 0; i < 3; ++i)
        records.cameraPosition[size_t(i)] = table.cameraPosition[i];
    records.fieldOfView = table.fieldOfView;
    records.nearClip = table.nearClip;
    records.farClip = table.farClip;
    for (size_t s = 0; s < s_ParticleTable.systems.size(); ++s)
    {
        const ParticleSystem& source = *TableSystemOf(s_ParticleTable.systems[s]);
        const ParticleSystemParticles& p = source.GetParticles();
        // The colours the renderer draws: the stored ones tinted by the colour modules.
        std::vector<ColorRGBA32> colors((p.GetParticleCount() + 3) & ~size_t(3));
        FillParticleRenderColors(p, source.GetModules(), colors.data());
        ParticleRecordsSystem system;
        system.name = table.systems[s].name;
        system.vertexColors = true;
        system.lengthScale = 1.0;
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
        {
            ParticleRecord record;
            record.position = {p.position.x[i], p.position.y[i], p.position.z[i]};
            record.velocity = {p.velocity.x[i], p.velocity.y[i], p.velocity.z[i]};
            record.size = p.UsesCurrentSize() ? p.currentSize.x[i] : p.size.x[i];
            record.sizeY = !p.UsesSize3D() ? record.size : p.UsesCurrentSize() ? p.currentSize.y[i] : p.size.y[i];
            record.rotationDegrees = double(p.rotation.z[i]) * 180.0 / kParticleTablePi;
            // Turned about x and y too: the renderer draws such billboards with all three angles.
            if (p.UsesRotation3D())
            {
                record.rotation3D = true;
                record.rotationXDegrees = double(p.rotation.x[i]) * 180.0 / kParticleTablePi;
                record.rotationYDegrees = double(p.rotation.y[i]) * 180.0 / kParticleTablePi;
            }
            const ColorRGBA32 c = colors[i];
            record.color[0] = c.r;
            record.color[1] = c.g;
            record.color[2] = c.b;
            record.color[3] = c.a;
            system.particles.push_back(record);
        }
        records.systems.push_back(system);
    }
    return records;
}

bool WriteParticleRecordsFile(const std::string& path, const ParticleRecords& records)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const ParticleVector& camera = records.cameraPosition;
    std::fprintf(file, "ps camera pos=%.9g %.9g %.9g fov=%.9g near=%.9g far=%.9g\n", camera[0], camera[1], camera[2], records.fieldOfView,
        records.nearClip, records.farClip);
    for (const ParticleRecordsSystem& system : records.systems)
    {
        for (size_t i = 0; i < system.particles.size(); ++i)
        {
            const ParticleRecord& r = system.particles[i];
            std::fprintf(file, "ps particle %s %zu pos=%.9g %.9g %.9g vel=%.9g %.9g %.9g size=%.9g rot=%.9g color=%d %d %d %d sizeY=%.9g",
                system.name.c_str(), i, r.position[0], r.position[1], r.position[2], r.velocity[0], r.velocity[1], r.velocity[2], r.size,
                r.rotationDegrees, int(r.color[0]), int(r.color[1]), int(r.color[2]), int(r.color[3]), r.sizeY);
            if (r.rotation3D)
                std::fprintf(file, " rot3=%.9g %.9g", r.rotationXDegrees, r.rotationYDegrees);
            std::fprintf(file, "\n");
        }
        std::fprintf(file, "ps renderer %s count=%zu mode=Billboard lengthScale=1 velocityScale=0 shader=%s\n", system.name.c_str(),
            system.particles.size(), kParticleUnlitFixtureShaderName);
    }
    return std::fclose(file) == 0;
}

// Every difference beyond the tolerances logged (the first few in full), with the count of them.
size_t CompareParticleTableRecords(GfxSceneContext& context, const ParticleRecords& got, const ParticleRecords& expected)
{
    size_t differences = 0;
    const auto report = [&](const std::string& what) {
        if (++differences <= kParticleTableMostDifferencesLogged)
            context.Log("particles: read-back differs: %s\n", what.c_str());
    };
    if (got.systems.size() != expected.systems.size())
        report("the table builds " + std::to_string(got.systems.size()) + " systems, the expected records hold " +
            std::to_string(expected.systems.size()));
    for (size_t s = 0; s < std::min(got.systems.size(), expected.systems.size()); ++s)
    {
        const ParticleRecordsSystem& a = got.systems[s];
        const ParticleRecordsSystem& b = expected.systems[s];
        context.Log("particles: %s holds %zu particles, %zu expected\n", a.name.c_str(), a.particles.size(), b.particles.size());
        if (a.name != b.name || a.particles.size() != b.particles.size())
        {
            report("system " + std::to_string(s) + ": " + a.name + " of " + std::to_string(a.particles.size()) + " particles, expected " +
                b.name + " of " + std::to_string(b.particles.size()));
            continue;
        }
        for (size_t i = 0; i < a.particles.size(); ++i)
        {
            const ParticleRecord& x = a.particles[i];
            const ParticleRecord& y = b.particles[i];
            char text[256];
            for (int k = 0; k < 3; ++k)
            {
                if (!(std::fabs(x.position[size_t(k)] - y.position[size_t(k)]) <= kParticleTablePositionTolerance))
                {
                    std::snprintf(text, sizeof(text), "%s %zu position %c %.9g, expected %.9g", a.name.c_str(), i, "xyz"[k],
                        x.position[size_t(k)], y.position[size_t(k)]);
                    report(text);
                }
            }
            for (int k = 0; k < 3; ++k)
            {
                if (!(std::fabs(x.velocity[size_t(k)] - y.velocity[size_t(k)]) <= kParticleTablePositionTolerance))
                {
                    std::snprintf(text, sizeof(text), "%s %zu velocity %c %.9g, expected %.9g", a.name.c_str(), i, "xyz"[k],
                        x.velocity[size_t(k)], y.velocity[size_t(k)]);
                    report(text);
                }
            }
            if (!(std::fabs(x.size - y.size) <= kParticleTableSizeTolerance) || !(std::fabs(x.sizeY - y.sizeY) <= kParticleTableSizeTolerance))
            {
                std::snprintf(text, sizeof(text), "%s %zu size %.9g by %.9g, expected %.9g by %.9g", a.name.c_str(), i, x.size, x.sizeY,
                    y.size, y.sizeY);
                report(text);
            }
            const double toRadians = kParticleTablePi / 180.0;
            if (!(std::fabs(x.rotationDegrees - y.rotationDegrees) * toRadians <= kParticleTableSizeTolerance))
            {
                std::snprintf(text, sizeof(text), "%s %zu rotation %.9g, expected %.9g (radians)", a.name.c_str(), i,
                    x.rotationDegrees * toRadians, y.rotationDegrees * toRadians);
                report(text);
            }
            if (x.rotation3D != y.rotation3D || !(std::fabs(x.rotationXDegrees - y.rotationXDegrees) * toRadians <= kParticleTableSizeTolerance) ||
                !(std::fabs(x.rotationYDegrees - y.rotationYDegrees) * toRadians <= kParticleTableSizeTolerance))
            {
                std::snprintf(text, sizeof(text), "%s %zu rotation about x and y %.9g %.9g%s, expected %.9g %.9g%s (radians)", a.name.c_str(),
                    i, x.rotationXDegrees * toRadians, x.rotationYDegrees * toRadians, x.rotation3D ? "" : " (none kept)",
                    y.rotationXDegrees * toRadians, y.rotationYDegrees * toRadians, y.rotation3D ? "" : " (none given)");
                report(text);
            }
            if (!std::equal(std::begin(x.color), std::end(x.color), std::begin(y.color)))
            {
                std::snprintf(text, sizeof(text), "%s %zu colour %g %g %g %g, expected %g %g %g %g", a.name.c_str(), i, x.color[0],
                    x.color[1], x.color[2], x.color[3], y.color[0], y.color[1], y.color[2], y.color[3]);
                report(text);
            }
        }
    }
    return differences;
}

bool RunParticleTable(GfxSceneContext& context)
{
    ParticleTableState& scene = s_ParticleTable;
    const bool vulkan = context.deviceName == "vulkan";
    ParticleTable table;
    ParticleRecords expected;
    std::string error;
    if (context.particlesPath.empty())
    {
        context.Log("particles: --table needs --particles FILE, the records the systems must give\n");
        return false;
    }
    if (!ReadParticleTable(context.tablePath, table, error) || !ReadParticleRecords(context.particlesPath, expected, error))
    {
        context.Log("particles: %s\n", error.c_str());
        return false;
    }
    if (StartGfxSceneCubeScene(context, "particles", scene.data, scene.objectModel) == nullptr)
        return false;
    ParticleSystem::InitializeClass();
    scene.classInitialized = true;
    if (!StartParticleTablePhysics(context, table) || !LoadParticleTableShader(context))
        return false;

    GfxSceneCubeView view = {{{table.cameraPosition[0], table.cameraPosition[1], table.cameraPosition[2]}, {0.0, 1.0, 0.0}, 0.0, 1.0},
        float(table.fieldOfView)};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kParticleTableSolidColor, kParticleTableLayer, kParticleTableBackground, view,
        float(table.nearClip), float(table.farClip));
    scene.camera->GetGameObjectPtr()->Activate();
    for (const ParticleTableBox& box : table.boxes)
        if (!MakeParticleTableBox(context, box))
            return false;
    if (!table.winds.empty() && GetGlobalManagerByIndex(kGlobalManagerTimeManager) == nullptr)
    {
        scene.time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        if (scene.time == nullptr || !SetGlobalManagerByIndex(kGlobalManagerTimeManager, scene.time))
        {
            context.Log("particles: the time manager could not be installed\n");
            return false;
        }
    }
    for (const ParticleTableWind& wind : table.winds)
        if (!MakeParticleTableWind(context, wind))
            return false;
    for (const ParticleTableSystem& entry : table.systems)
    {
        GameObject* gameObject = MakeParticleTableSystem(context, entry, table.updates);
        if (gameObject == nullptr)
            return false;
        scene.systems.push_back(gameObject);
    }

    const ParticleRecords got = ReadBackParticleTable(table);
    if (!WriteParticleRecordsFile(context.outFolder + "/readback.txt", got))
    {
        context.Log("particles: cannot write readback.txt into %s\n", context.outFolder.c_str());
        return false;
    }
    const size_t differences = CompareParticleTableRecords(context, got, expected);
    if (differences == 0)
        context.Log("particles: the read-back equals the expected records\n");
    else
        context.Log("particles: the read-back differs from the expected records in %zu values\n", differences);
    if (!PrepareParticleRecordsReference(context, expected, true))
        return false;

    DispatchTransformChanges(GetRendererRegistry());
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "particles", scene.frame);
    device.FinishRendering();
    return ended;
}

bool ReadParticleTableResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_ParticleTable.frame, context.width, context.height);
    return true;
}

void FinishParticleTable(GfxSceneContext&)
{
    ParticleTableState& scene = s_ParticleTable;
    for (GameObject* gameObject : scene.systems)
        DestroyGameObject(*gameObject);
    for (GameObject* gameObject : scene.colliders)
        DestroyGameObject(*gameObject);
    // Out of the wind manager's list before they go: destruction alone leaves them in it.
    for (GameObject* gameObject : scene.winds)
    {
        gameObject->Deactivate(2);
        DestroyGameObject(*gameObject);
    }
    if (scene.time != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(scene.time);
    }
    for (Mesh* mesh : scene.meshes)
        DestroyObjectInstance(mesh);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    if (scene.white != nullptr)
        DestroyObjectInstance(scene.white);
    if (scene.shader != nullptr)
        DestroyObjectInstance(scene.shader);
    if (StoredObjectManager* manager = GetStoredObjectManager(); manager != nullptr && !scene.shaderPath.empty())
        manager->UnloadStream(core::string(scene.shaderPath.c_str()), true);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (scene.classInitialized)
        ParticleSystem::CleanupClass();
    if (scene.physicsStarted)
    {
        if (scene.ownPhysicsService)
            DestroyPhysicsModuleInterface();
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        if (scene.physics != nullptr)
            DestroyObjectInstance(scene.physics);
        CleanupPhysics();
    }
    ReleaseParticleRecordsReference();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_ParticleTable = ParticleTableState();
}
} // namespace

// Not in the scene table: the harness picks it for "particles" when --table names a set-up.
extern const GfxScene kSceneParticleTable;
const GfxScene kSceneParticleTable = {"particles",
    "particle systems built from a set-up table (--table FILE), simulated and drawn by the engine as billboards, their storage "
    "compared with the expected records (--particles FILE), which raw GL or the harness's own Vulkan path draws as the reference",
    &RunParticleTable, &ReadParticleTableResult, &DrawParticleRecordsGL, &FinishParticleTable, &DrawParticleRecordsVulkan, false,
    false};
