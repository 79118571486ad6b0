/*
 * Round-trips particle systems and their modules through the stored form and checks names, order,
 * defaults, load ranges and the reading of older data. A fixture creates the systems and turns one
 * into a type tree plus matching bytes; the tests then inspect the tree, or read the bytes into a
 * fresh object and compare. Plain binary reads rely on field order alone, while type-checked reads
 * also take the tree and so can accept data laid out differently. Older layouts are imitated by
 * small local structs whose Transfer writes the old names and version numbers. The fixture
 * destroys its systems after a test and expects the particle memory count to return to its
 * starting value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// Bare systems written by the class itself and read back into fresh ones.
class ParticleModuleStoredFormTest : public testing::Test
{
protected:
    // Registration comes before the memory reading, so particle memory that it may allocate is
    // part of the baseline and is not mistaken for a leak.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    void TearDown() override
    {
        // The systems must go before the count is compared, because a living system's module data
        // would still be included in it.
        for (ParticleSystem* system : m_Systems)
            DestroyObjectInstance(system);
        // Equality catches both directions: bytes left behind by a module, and bytes subtracted
        // more often than they were added.
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
    }

    // Creates a system through its class record, as object creation by type does, and leaves
    // ownership with the fixture. The returned reference stays valid when later calls grow
    // m_Systems, since the vector moves only pointers. Callers must not destroy the system
    // themselves, or TearDown would destroy it twice.
    ParticleSystem& NewSystem()
    {
        auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        EXPECT_NE(system, nullptr);
        m_Systems.push_back(system);
        return *system;
    }

    // Builds the tree and the bytes from the same object without a change in between. The pair has
    // to agree, because the type-checked read uses the tree to find its way through the bytes.
    StoredObject Store(ParticleSystem& system)
    {
        StoredObject stored;
        BuildStoredTree(stored.tree, system, "ParticleSystem");
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(system);
        return stored;
    }

    // Declared first, so it is constructed before the other members and outlives TearDown, which
    // gtest runs before the fixture's destructor. It therefore spans the creation and destruction
    // of the systems.
    FileReferenceScope m_References;
    int64_t m_ParticleBytes = 0;
    // Owning list of what NewSystem made; TearDown destroys the entries.
    std::vector<ParticleSystem*> m_Systems;
};

// Puts the curve in two-scalar mode with different ends, so that swapped or dropped ends change
// the stored bytes. The second scalar is half the first: 3 gives 3 and 1.5. For a negative value
// the "min" end is the larger number, as -2 gives -2 and -1.
void SetCurve(MinMaxCurve& curve, float value)
{
    curve.Reset(kMinMaxCurveTwoScalars, value);
    curve.SetMinScalar(value * 0.5f);
}

// Puts the curve in keyed mode with two keys of its own, 0.25 at time 0 and 0.75 at time 1, in
// place of the keys that Reset left.
void SetRamp(MinMaxCurve& curve, float scale)
{
    curve.Reset(kMinMaxCurveCurve, scale);
    AnimationCurveFloat& keys = curve.EditMaxCurve();
    keys = AnimationCurveFloat();
    keys.AddKeyAt(0.0f, 0.25f);
    keys.AddKeyAt(1.0f, 0.75f);
    // The keys were changed through a reference, outside the curve's own setters, so the flag
    // derived from them is refreshed once the last key is in.
    curve.RefreshOptimizedFlag();
}

// Chooses the mode that uses both gradients and then marks only the larger one with m_Mode 1. The
// pointer is used without a test, so this relies on Reset having created the gradients for that
// mode.
void SetGradient(MinMaxGradient& gradient)
{
    gradient.Reset(kMinMaxGradientTwoGradients);
    gradient.SetMinColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    gradient.GetMaxGradient()->m_Mode = 1;
}

// Every module with settings that differ from its defaults and stay inside the load ranges.
void MakeDistinct(ParticleSystemModules& m)
{
    m.initial.startLifetime.Reset(kMinMaxCurveScalar, 2.5f);
    SetCurve(m.initial.startSpeed, 3.0f);
    SetGradient(m.initial.startColor);
    SetRamp(m.initial.startSize, 2.0f);
    m.initial.randomizeRotationDirection = 0.25f;
    m.initial.maxNumParticles = 77;
    // These switches are set apart from the axis curves they concern, so the round trip covers the
    // flag itself and not just the curves.
    m.initial.size3D = true;
    m.initial.rotation3D = true;
    SetCurve(m.initial.gravityModifier, 0.5f);
    m.shape.SetEnabled(true);
    m.shape.type = 7;
    m.shape.angle = 40.0f;
    m.shape.boxThickness = Vector3f(0.1f, 0.2f, 0.3f);
    m.shape.scale = Vector3f(2.0f, 3.0f, 4.0f);
    // Object references are plain integers here, and this function creates no objects for them.
    // The round trip only needs the same number to come back, so different references get
    // different numbers to expose a mix-up.
    m.shape.mesh = 1234;
    m.shape.useMeshColors = false;
    m.shape.alignToDirection = true;
    m.shape.randomPositionAmount = 0.5f;
    m.shape.radius.value = 3.0f;
    m.shape.radius.mode = 2;
    m.shape.arc.spread = 0.5f;
    SetCurve(m.shape.arc.speed, 2.0f);
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    // Two bursts are in use, and they differ in different fields: the first in time and count, the
    // second in cycles and interval. Exchanged elements would therefore show.
    m.emission.burstCount = 2;
    m.emission.bursts[0].time = 0.5f;
    m.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 7.0f);
    m.emission.bursts[1].cycleCount = 3;
    m.emission.bursts[1].repeatInterval = 0.25f;
    m.size.SetEnabled(true);
    m.size.separateAxes = true;
    SetCurve(m.size.z, 0.5f);
    m.rotation.separateAxes = true;
    SetCurve(m.rotation.x, 1.5f);
    SetGradient(m.color.gradient);
    m.uv.mode = 1;
    m.uv.tilesX = 4;
    m.uv.tilesY = 2;
    // The highest row allowed with tilesY at 2, since the load check keeps the row below the
    // number of tiles. Raising it alone would take the value out of range.
    m.uv.rowIndex = 1;
    // Kept whole because the load check cuts fractions off the cycles.
    m.uv.cycles = 3.0f;
    m.uv.uvChannelMask = 5;
    m.uv.randomRow = false;
    // A fresh module already holds one sprite entry, so this makes two.
    m.uv.sprites.push_back(4321);
    m.velocity.inWorldSpace = true;
    SetCurve(m.velocity.y, -2.0f);
    m.inheritVelocity.mode = 1;
    m.inheritVelocity.curve.Reset(kMinMaxCurveScalar, 0.75f);
    m.force.randomizePerFrame = true;
    SetCurve(m.force.x, 4.0f);
    m.externalForces.multiplier = 2.5f;
    m.clampVelocity.separateAxis = true;
    m.clampVelocity.multiplyDragByParticleSize = false;
    m.clampVelocity.dampen = 0.5f;
    m.clampVelocity.drag.Reset(kMinMaxCurveScalar, 3.0f);
    m.noise.frequency = 2.0f;
    m.noise.damping = false;
    m.noise.octaves = 3;
    m.noise.quality = 1;
    m.noise.remapEnabled = true;
    SetCurve(m.noise.sizeAmount, 0.5f);
    m.sizeBySpeed.range = Vector2f(1.0f, 5.0f);
    m.rotationBySpeed.range = Vector2f(2.0f, 6.0f);
    m.colorBySpeed.range = Vector2f(0.5f, 4.0f);
    SetGradient(m.colorBySpeed.gradient);
    m.collision.type = 1;
    m.collision.colliderForce = 3.0f;
    // An index in the middle of the six stored planes, so that planes read in the wrong order are
    // noticed.
    m.collision.planes[4] = 555;
    m.collision.bounce.Reset(kMinMaxCurveScalar, 1.5f);
    m.collision.collidesWith = 0x00F0F0F0u;
    m.collision.maxCollisionShapes = 12;
    m.collision.interiorCollisions = true;
    m.trigger.colliders[2] = 666;
    m.trigger.inside = 2;
    m.trigger.exit = 1;
    m.trigger.radiusScale = 2.0f;
    m.sub.subEmitters.push_back(ParticleSubEmitterEntry{777, 2, 9});
    m.lights.ratio = 0.5f;
    m.lights.light = 888;
    m.lights.sizeAffectsRange = false;
    m.lights.maxLights = 3;
    m.trail.ratio = 0.5f;
    m.trail.textureMode = 2;
    m.trail.generateLightingData = true;
    SetGradient(m.trail.colorOverTrail);
    m.customData.mode[1] = 2;
    m.customData.vectorComponentCount[0] = 2;
    SetCurve(m.customData.vector1Z, 6.0f);
    SetGradient(m.customData.color1);
}

// Collects the names of the direct children in stored order, without descending into them. A node
// with no children gives an empty list.
std::vector<std::string> ChildNames(TypeTreeIterator node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}
} // namespace

TEST_F(ParticleModuleStoredFormTest, EveryModuleFollowsTheMainSettingsInTheStoredOrderUnderItsClassName)
{
    const StoredObject stored = Store(NewSystem());
    // The module names are taken from a system with default settings; a module has its node in the
    // tree whether or not it is switched on.
    std::vector<std::string> names = ChildNames(stored.tree.Root());
    // The component's reference and the fourteen main settings come first.
    ASSERT_EQ(names.size(), 15u + 22u);
    // The size check above must stop the test first: with fewer than 22 names, end() - 22 would
    // point before the beginning. With the expected 37 names this drops the leading 15.
    names.erase(names.begin(), names.end() - 22);
    const std::vector<std::string> expected = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule",
        "RotationModule", "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule",
        "ExternalForcesModule", "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule",
        "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule",
        "CustomDataModule"};
    // Compares order as well as content. The plain binary form carries no names, so moving a
    // module would make existing bytes land in the wrong one.
    EXPECT_EQ(names, expected);
    for (const std::string& name : expected)
    {
        const TypeTreeIterator module = FindStoredChild(stored.tree.Root(), name.c_str());
        // The node's type string and its field name are the same for a module, so both have to
        // change together.
        EXPECT_EQ(std::string(module.Type()), name);
        EXPECT_EQ(std::string(module.FirstChild().Name()), "enabled") << name;
    }
}

// Pins the stored field names and their order, module by module. Renaming a C++ member is harmless
// as long as its stored name stays, but changing a name or position here changes the file format.
TEST_F(ParticleModuleStoredFormTest, ModuleFieldsAreStoredUnderTheirNamesInOrder)
{
    struct Case
    {
        const char* module;
        std::vector<std::string> fields;
    };
    // Stored names follow no single pattern, so copy them exactly. SizeModule stores curve, y, z
    // while RotationModule stores x, y, curve; some names carry an "m_" prefix and others do not;
    // the member vector1Z is not spelled like the stored vector1_0 to vector1_3.
    const Case cases[] = {
        {"InitialModule", {"enabled", "startLifetime", "startSpeed", "startColor", "startSize", "startSizeY", "startSizeZ",
                              "startRotationX", "startRotationY", "startRotation", "randomizeRotationDirection",
                              "maxNumParticles", "size3D", "rotation3D", "gravityModifier"}},
        {"ShapeModule", {"enabled", "type", "angle", "length", "boxThickness", "radiusThickness", "donutRadius",
                            "m_Position", "m_Rotation", "m_Scale", "placementMode", "m_Mesh", "m_MeshRenderer",
                            "m_SkinnedMeshRenderer", "m_MeshMaterialIndex", "m_MeshNormalOffset", "m_UseMeshMaterialIndex",
                            "m_UseMeshColors", "alignToDirection", "randomDirectionAmount", "sphericalDirectionAmount",
                            "randomPositionAmount", "radius", "arc"}},
        {"EmissionModule", {"enabled", "rateOverTime", "rateOverDistance", "m_BurstCount", "m_Bursts"}},
        {"SizeModule", {"enabled", "curve", "y", "z", "separateAxes"}},
        {"RotationModule", {"enabled", "x", "y", "curve", "separateAxes"}},
        {"ColorModule", {"enabled", "gradient"}},
        {"UVModule", {"enabled", "mode", "frameOverTime", "startFrame", "tilesX", "tilesY", "animationType", "rowIndex",
                         "cycles", "uvChannelMask", "flipU", "flipV", "randomRow", "sprites"}},
        {"VelocityModule", {"enabled", "x", "y", "z", "inWorldSpace"}},
        {"InheritVelocityModule", {"enabled", "m_Mode", "m_Curve"}},
        {"ForceModule", {"enabled", "x", "y", "z", "inWorldSpace", "randomizePerFrame"}},
        {"ExternalForcesModule", {"enabled", "multiplier"}},
        {"ClampVelocityModule", {"enabled", "x", "y", "z", "magnitude", "separateAxis", "inWorldSpace",
                                    "multiplyDragByParticleSize", "multiplyDragByParticleVelocity", "dampen", "drag"}},
        {"NoiseModule", {"enabled", "strength", "strengthY", "strengthZ", "separateAxes", "frequency", "damping", "octaves",
                            "octaveMultiplier", "octaveScale", "quality", "scrollSpeed", "remap", "remapY", "remapZ",
                            "remapEnabled", "positionAmount", "rotationAmount", "sizeAmount"}},
        {"SizeBySpeedModule", {"enabled", "curve", "y", "z", "range", "separateAxes"}},
        {"RotationBySpeedModule", {"enabled", "x", "y", "curve", "separateAxes", "range"}},
        {"ColorBySpeedModule", {"enabled", "gradient", "range"}},
        {"CollisionModule", {"enabled", "type", "collisionMode", "colliderForce", "multiplyColliderForceByParticleSize",
                                "multiplyColliderForceByParticleSpeed", "multiplyColliderForceByCollisionAngle", "plane0",
                                "plane1", "plane2", "plane3", "plane4", "plane5", "m_Dampen", "m_Bounce",
                                "m_EnergyLossOnCollision", "minKillSpeed", "maxKillSpeed", "radiusScale", "collidesWith",
                                "maxCollisionShapes", "quality", "voxelSize", "collisionMessages", "collidesWithDynamic",
                                "interiorCollisions"}},
        {"TriggerModule", {"enabled", "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3",
                              "collisionShape4", "collisionShape5", "inside", "outside", "enter", "exit", "radiusScale"}},
        {"SubModule", {"enabled", "subEmitters"}},
        {"LightsModule", {"enabled", "ratio", "light", "randomDistribution", "color", "range", "intensity", "rangeCurve",
                             "intensityCurve", "maxLights"}},
        {"TrailModule", {"enabled", "ratio", "lifetime", "minVertexDistance", "textureMode", "worldSpace",
                            "dieWithParticles", "sizeAffectsWidth", "sizeAffectsLifetime", "inheritParticleColor",
                            "generateLightingData", "colorOverLifetime", "widthOverTrail", "colorOverTrail"}},
        {"CustomDataModule", {"enabled", "mode0", "vectorComponentCount0", "color0", "vector0_0", "vector0_1", "vector0_2",
                                 "vector0_3", "mode1", "vectorComponentCount1", "color1", "vector1_0", "vector1_1",
                                 "vector1_2", "vector1_3"}},
    };
    const StoredObject stored = Store(NewSystem());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        const TypeTreeIterator module = FindStoredChild(stored.tree.Root(), c.module);
        // A missing module ends the whole test here, because its children could not be listed. A
        // wrong field list below is only recorded, and the loop goes on to the next module.
        ASSERT_FALSE(module.IsNull());
        EXPECT_EQ(ChildNames(module), c.fields);
    }
    const TypeTreeIterator shape = FindStoredChild(stored.tree.Root(), "ShapeModule");
    // In the current form radius is a node with four children. The older shape form in the test
    // support header wrote a plain float under the same name, so a reader has to tell the two
    // apart by more than the name.
    EXPECT_EQ(ChildNames(FindStoredChild(shape, "radius")), (std::vector<std::string>{"value", "mode", "spread", "speed"}));
    // The reference is stored with the type name of a pointer to a mesh, although the member is
    // compared with a plain integer elsewhere in these tests.
    EXPECT_EQ(std::string(FindStoredChild(shape, "m_Mesh").Type()), "PPtr<Mesh>");
    const TypeTreeIterator initial = FindStoredChild(stored.tree.Root(), "InitialModule");
    EXPECT_EQ(std::string(FindStoredChild(initial, "startColor").Type()), "MinMaxGradient");
    // The order is not symmetrical: the smaller colour precedes the larger, but the larger
    // gradient precedes the smaller.
    EXPECT_EQ(ChildNames(FindStoredChild(initial, "startColor")),
        (std::vector<std::string>{"minMaxState", "minColor", "maxColor", "maxGradient", "minGradient"}));
}

// Reads one set of distinct settings by both routes and writes each result again. Equal bytes
// prove that what the writer stores survives, without comparing the members one by one.
TEST_F(ParticleModuleStoredFormTest, EverySettingComesBackThroughBothReadsAndWritesTheSameBytesAgain)
{
    ParticleSystem& written = NewSystem();
    MakeDistinct(written.GetModules());
    const StoredObject stored = Store(written);

    // A fresh target for each read, so values left by the first read cannot hide a field that the
    // second one fails to load.
    ParticleSystem& binary = NewSystem();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, binary).outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(binary), stored.bytes);
    ParticleSystem& checked = NewSystem();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, nullptr, "ParticleSystem").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), stored.bytes);

    // A few values read back by name, so that a field written and read under a wrong name shows.
    const ParticleSystemModules& m = checked.GetModules();
    // The byte comparison has a gap: a setting that is never written gives equal bytes both times.
    // Checking members against the values from MakeDistinct closes it for those listed, for
    // example 77 here against a default of 1000.
    EXPECT_EQ(m.initial.maxNumParticles, 77);
    EXPECT_TRUE(m.initial.rotation3D);
    EXPECT_EQ(m.initial.startColor.GetMode(), kMinMaxGradientTwoGradients);
    // Stops before the next line would dereference a null gradient.
    ASSERT_NE(m.initial.startColor.GetMaxGradient(), nullptr);
    EXPECT_EQ(m.initial.startColor.GetMaxGradient()->m_Mode, 1);
    EXPECT_EQ(m.shape.mesh, 1234);
    EXPECT_EQ(m.shape.radius.mode, 2);
    EXPECT_EQ(m.emission.burstCount, 2);
    EXPECT_EQ(m.emission.bursts[1].cycleCount, 3u);
    // The fresh target starts with one sprite and the data holds two. Two afterwards means that
    // the read replaced the list; appending would have given three.
    EXPECT_EQ(m.uv.sprites.size(), 2u);
    EXPECT_EQ(m.collision.planes[4], 555);
    EXPECT_EQ(m.collision.collidesWith, 0x00F0F0F0u);
    EXPECT_EQ(m.trigger.colliders[2], 666);
    // Has to be an ASSERT, since the lines after it index the first element.
    ASSERT_EQ(m.sub.subEmitters.size(), 1u);
    EXPECT_EQ(m.sub.subEmitters[0].emitter, 777);
    EXPECT_EQ(m.sub.subEmitters[0].properties, 9);
    EXPECT_EQ(m.lights.light, 888);
    EXPECT_FALSE(m.lights.sizeAffectsRange);
    EXPECT_EQ(m.customData.mode[1], 2);
    // SetCurve(6) stored 6 and 3; this checks that the first of them comes back as the main
    // scalar.
    EXPECT_EQ(m.customData.vector1Z.GetScalar(), 6.0f);
}

TEST_F(ParticleModuleStoredFormTest, AFreshSystemHoldsTheModuleDefaults)
{
    ParticleSystem& system = NewSystem();
    const ParticleSystemModules& m = system.GetModules();
    struct Row
    {
        // The constructor lets the rows pass bool, int, enum, unsigned and float values, which
        // convert to double in an ordinary call. Braced initialisation of a plain aggregate would
        // reject the non-constant integers as narrowing.
        Row(const char* n, double a, double e) : name(n), actual(a), expected(e) {}
        const char* name;
        double actual;
        double expected;
    };
    // Defaults matter for loading too: a field absent from older data can leave the constructed
    // value in place, so changing one may change how old files look. Expected fractions carry the
    // f suffix because the members are floats; 0.2f widened to double is not the double 0.2, and
    // the comparison is fine enough to tell them apart.
    const Row rows[] = {
        Row("initial on", m.initial.GetEnabled(), 1),
        Row("start lifetime", m.initial.startLifetime.GetScalar(), 5),
        Row("start speed", m.initial.startSpeed.GetScalar(), 5),
        Row("start size", m.initial.startSize.GetScalar(), 1),
        Row("start rotation", m.initial.startRotation.GetScalar(), 0),
        Row("gravity modifier", m.initial.gravityModifier.GetScalar(), 0),
        Row("max particles", m.initial.maxNumParticles, 1000),
        Row("emission on", m.emission.GetEnabled(), 1),
        Row("rate over time", m.emission.rateOverTime.GetScalar(), 10),
        Row("rate over distance", m.emission.rateOverDistance.GetScalar(), 0),
        Row("burst slot count", m.emission.bursts[7].countCurve.GetScalar(), 30),
        Row("shape type", m.shape.type, ShapeModule::kShapeCone),
        Row("shape angle", m.shape.angle, 25),
        Row("shape radius", m.shape.radius.value, 1),
        Row("shape arc", m.shape.arc.value, 360),
        Row("size mode", m.size.curve.GetMode(), kMinMaxCurveCurve),
        Row("size at the end of life", m.size.curve.Evaluate(1.0f, 0.0f), 1),
        Row("rotation rate", m.rotation.curve.GetScalar(), 0.7853982f),
        Row("colour mode", m.color.gradient.GetMode(), kMinMaxGradientGradient),
        Row("uv frame mode", m.uv.frameOverTime.GetMode(), kMinMaxCurveCurve),
        Row("uv frame scale", m.uv.frameOverTime.GetScalar(), 0.9999f),
        Row("uv sprites", double(m.uv.sprites.size()), 1),
        Row("uv channels", m.uv.uvChannelMask, -1),
        Row("velocity x", m.velocity.x.GetScalar(), 0),
        Row("inherit multiplier", m.inheritVelocity.curve.GetScalar(), 0),
        Row("external multiplier", m.externalForces.multiplier, 1),
        Row("clamp limit untouched", m.clampVelocity.magnitude.GetScalar(), 1),
        Row("clamp drag", m.clampVelocity.drag.GetScalar(), 0),
        Row("clamp drag by size", m.clampVelocity.multiplyDragByParticleSize, 1),
        Row("noise frequency", m.noise.frequency, 0.5f),
        Row("noise quality", m.noise.quality, 2),
        Row("noise remap at 0", m.noise.remapX.Evaluate(0.0f, 0.0f), -1),
        Row("noise remap at 1", m.noise.remapX.Evaluate(1.0f, 0.0f), 1),
        Row("noise rotation amount", m.noise.rotationAmount.GetScalar(), 0),
        Row("size by speed range", m.sizeBySpeed.range.y, 1),
        Row("collision bounce", m.collision.bounce.GetScalar(), 1),
        Row("collision max kill speed", m.collision.maxKillSpeed, 10000),
        Row("collision layers", m.collision.collidesWith, 0xFFFFFFFFu),
        Row("collision shapes", m.collision.maxCollisionShapes, 256),
        Row("collision voxel", m.collision.voxelSize, 0.5f),
        Row("trigger inside", m.trigger.inside, 1),
        Row("trail dies with particles", m.trail.dieWithParticles, 1),
        Row("trail vertex distance", m.trail.minVertexDistance, 0.2f),
        Row("lights max", m.lights.maxLights, 20),
        Row("lights random", m.lights.randomDistribution, 1),
        Row("custom components", m.customData.vectorComponentCount[1], 4),
        Row("custom vector", m.customData.vector1W.GetScalar(), 0),
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(row.actual, row.expected) << row.name;
}

// Stores values outside the allowed ranges, reads them into a fresh system and runs the load check
// there. The expected rows document the limits, including those that depend on another field.
TEST_F(ParticleModuleStoredFormTest, StoredModuleValuesOutOfRangeAreBroughtIntoRangeByTheLoadCheck)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ParticleSystem& written = NewSystem();
    // The length is shortened because it is the upper limit for burst times: the burst at 7 below
    // is brought back to 2.
    written.GetReadOnlyState().lengthInSec = 2.0f;
    ParticleSystemModules& w = written.GetModules();
    w.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
    w.initial.startSpeed.Reset(kMinMaxCurveScalar, 1e9f);
    // NaN needs its own case, since each ordered comparison with it is false and a simple clamp
    // can let it through. The expected result is 0.
    w.initial.startSize.Reset(kMinMaxCurveScalar, nan);
    w.initial.maxNumParticles = -5;
    w.initial.randomizeRotationDirection = 3.0f;
    w.shape.type = 40;
    w.shape.angle = 120.0f;
    w.shape.radius.value = 0.0f;
    w.shape.arc.value = 720.0f;
    // Covers a negative and a NaN component in one vector; both become 0 independently of the
    // valid y.
    w.shape.scale = Vector3f(-1.0f, 2.0f, nan);
    w.emission.rateOverTime.Reset(kMinMaxCurveScalar, -4.0f);
    // Three bursts are in use, one for each group of faults below: a time before the start, a late
    // time with bad counts, and bad cycles with a zero interval.
    w.emission.burstCount = 3;
    w.emission.bursts[0].time = -1.0f;
    w.emission.bursts[1].time = 7.0f;
    // Counts are cut to whole numbers, not rounded: 12.7 becomes 12. The smaller end is limited
    // separately, from -3 to 0.
    w.emission.bursts[1].countCurve.Reset(kMinMaxCurveTwoScalars, 12.7f);
    w.emission.bursts[1].countCurve.SetMinScalar(-3.0f);
    // Above the largest signed 32-bit value, so it is negative when viewed as signed. The expected
    // result is 0 and not some large limit.
    w.emission.bursts[2].cycleCount = 0x80000001u;
    w.emission.bursts[2].repeatInterval = 0.0f;
    // Negative multipliers are legal here, so this is limited to -100000, whereas the negative
    // magnitude two lines down goes to 0.
    w.inheritVelocity.curve.Reset(kMinMaxCurveScalar, -1e6f);
    w.clampVelocity.dampen = 2.0f;
    w.clampVelocity.magnitude.Reset(kMinMaxCurveScalar, -1.0f);
    w.noise.octaves = 9;
    w.noise.frequency = 0.0f;
    // A speed range must not be empty or reversed, and the modules mend it at different ends. Size
    // 5..5 becomes 4.999..5, rotation 5..1 becomes 5..5.001, and colour 3..2 becomes 1.999..2.
    // Moving the other end would break the matching row.
    w.sizeBySpeed.range = Vector2f(5.0f, 5.0f);
    w.rotationBySpeed.range = Vector2f(5.0f, 1.0f);
    w.colorBySpeed.range = Vector2f(3.0f, 2.0f);
    // With the limits reversed the minimum gives way: 50 comes down to the maximum of 20.
    w.collision.minKillSpeed = 50.0f;
    w.collision.maxKillSpeed = 20.0f;
    w.collision.bounce.Reset(kMinMaxCurveScalar, 3.0f);
    w.collision.radiusScale = 0.0f;
    w.collision.maxCollisionShapes = -2;
    // The two fields are linked. Zero tiles become 1, and the row is then limited to the last
    // existing one, so 5 becomes 0. The tile count has to be settled first, or the row would be
    // limited against 0 tiles.
    w.uv.tilesY = 0;
    w.uv.rowIndex = 5;
    w.uv.cycles = 2.7f;
    w.uv.flipU = -1.0f;
    w.trigger.radiusScale = -1.0f;
    w.lights.ratio = 4.0f;
    w.lights.maxLights = -1;
    w.trail.lifetime.Reset(kMinMaxCurveScalar, 2.0f);
    w.trail.minVertexDistance = -1.0f;
    // Component counts are held to 1..4, so 0 and 9 test both ends.
    w.customData.vectorComponentCount[0] = 0;
    w.customData.vectorComponentCount[1] = 9;
    // An unknown mode is the exception among these values: the check leaves it at 5, and a row
    // below pins that.
    w.customData.mode[1] = 5;
    const StoredObject stored = Store(written);

    ParticleSystem& read = NewSystem();
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "ParticleSystem").outOfRange);
    // Called directly on the object after the read, so the rows describe the values once the check
    // has run.
    read.CheckConsistency();
    const ParticleSystemModules& m = read.GetModules();
    struct Row
    {
        Row(const char* n, double a, double e) : name(n), actual(a), expected(e) {}
        const char* name;
        double actual;
        double expected;
    };
    // Limits such as 5.0f - 0.001f are computed in float, the type of the member, so that both
    // sides carry the same rounding before they widen to double.
    const Row rows[] = {
        Row("lifetime", m.initial.startLifetime.GetScalar(), 0.05f),
        Row("speed", m.initial.startSpeed.GetScalar(), 100000),
        Row("NaN size", m.initial.startSize.GetScalar(), 0),
        Row("negative limit", m.initial.maxNumParticles, 0),
        Row("rotation direction", m.initial.randomizeRotationDirection, 1),
        Row("shape type", m.shape.type, 17),
        Row("shape angle", m.shape.angle, 90),
        Row("shape radius", m.shape.radius.value, 0.01f),
        Row("shape arc", m.shape.arc.value, 360),
        Row("shape scale x", m.shape.scale.x, 0),
        Row("shape scale z", m.shape.scale.z, 0),
        Row("negative rate", m.emission.rateOverTime.GetScalar(), 0),
        Row("early burst", m.emission.bursts[0].time, 0),
        Row("late burst", m.emission.bursts[1].time, 2),
        Row("burst count whole", m.emission.bursts[1].countCurve.GetScalar(), 12),
        Row("burst minimum count", m.emission.bursts[1].countCurve.GetMinScalar(), 0),
        Row("burst cycles", m.emission.bursts[2].cycleCount, 0),
        Row("burst interval", m.emission.bursts[2].repeatInterval, 0.01f),
        Row("inherit multiplier", m.inheritVelocity.curve.GetScalar(), -100000),
        Row("dampen", m.clampVelocity.dampen, 1),
        Row("negative limit", m.clampVelocity.magnitude.GetScalar(), 0),
        Row("octaves", m.noise.octaves, 4),
        Row("frequency", m.noise.frequency, 0.0001f),
        Row("size by speed range", m.sizeBySpeed.range.x, 5.0f - 0.001f),
        Row("rotation by speed range", m.rotationBySpeed.range.y, 5.0f + 0.001f),
        Row("colour by speed range", m.colorBySpeed.range.x, 2.0f - 0.001f),
        Row("min kill speed", m.collision.minKillSpeed, 20),
        Row("bounce", m.collision.bounce.GetScalar(), 2),
        Row("collision radius", m.collision.radiusScale, 0.01f),
        Row("collision shapes", m.collision.maxCollisionShapes, 0),
        Row("uv tiles", m.uv.tilesY, 1),
        Row("uv row", m.uv.rowIndex, 0),
        Row("uv cycles", m.uv.cycles, 2),
        Row("uv flip", m.uv.flipU, 0),
        Row("trigger radius", m.trigger.radiusScale, 0.01f),
        Row("light ratio", m.lights.ratio, 1),
        Row("max lights", m.lights.maxLights, 0),
        Row("trail lifetime", m.trail.lifetime.GetScalar(), 1),
        Row("trail distance", m.trail.minVertexDistance, 0),
        Row("custom count low", m.customData.vectorComponentCount[0], 1),
        Row("custom count high", m.customData.vectorComponentCount[1], 4),
        Row("custom mode kept", m.customData.mode[1], 5),
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(row.actual, row.expected) << row.name;
}

namespace
{
// The main settings as older data stored them: the simulation speed under "speed".
struct OlderParticleSystem
{
    // Stored under its present name as a control: it shows that ordinary matching works beside the
    // renamed field.
    float lengthInSec = 3.0f;
    float speed = 2.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(speed, "speed");
    }
};
} // namespace

// Only two fields are stored, so the read must match by name and cope with the rest of the system
// being absent. It passes the rename registry, which the other type-checked reads here replace
// with nullptr.
TEST_F(ParticleModuleStoredFormTest, OlderDataThatNamesTheSimulationSpeedSpeedIsReadIntoIt)
{
    // What start-up runs for the class.
    ParticleSystem::InitializeClass();
    OlderParticleSystem older;
    StoredObject stored;
    // The tree is given the real class's name, not that of the local struct, so that the reader
    // meets it as ParticleSystem data.
    BuildStoredTree(stored.tree, older, "ParticleSystem");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(older);

    ParticleSystem& read = NewSystem();
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, GetFieldRenameRegistry(), "ParticleSystem").outOfRange);
    EXPECT_EQ(read.GetReadOnlyState().lengthInSec, 3.0f);
    // The target has no "speed" in its state under that name; 2.5 can arrive only if the old name
    // was led to simulationSpeed.
    EXPECT_EQ(read.GetReadOnlyState().simulationSpeed, 2.5f);
    // Pairs with InitializeClass above, so the class-level setup does not carry over into later
    // tests.
    ParticleSystem::CleanupClass();
}

namespace
{
// A collision module as older data stored it: the version, the plain response floats of version
// 1 (each only when asked for) and the fields the version-2 radius rule reads.
struct OlderCollisionModule
{
    int32_t version = 1;
    // Name and value pairs, so that a case can leave a float out altogether; an absent field and a
    // field holding 0 may load differently. The names are borrowed pointers, and the cases use
    // string literals, which live long enough.
    std::vector<std::pair<const char*, float>> floats;
    int32_t type = 0;
    int32_t collisionMode = 0;
    float radiusScale = 0.7f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is set before the fields, as in the other older forms, and the conversion on
        // reading depends on it.
        transfer.SetVersion(version);
        // Bound by reference, so Transfer receives the stored float itself and not a temporary
        // copy.
        for (auto& [name, value] : floats)
            transfer.Transfer(value, name);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        transfer.Transfer(radiusScale, "radiusScale");
    }
};
} // namespace

TEST_F(ParticleModuleStoredFormTest, OlderCollisionDataConvertsItsResponseFloatsAndWorldRadius)
{
    struct Case
    {
        const char* name;
        OlderCollisionModule older;
        float dampen, bounce, loss, radiusScale;
    };
    // Values omitted from a braced entry take the struct's defaults, so version 1 rows have type 0
    // and radius 0.7. The radius is replaced only for version 2 with type 1 and mode 0: 0.7
    // becomes 0.01, while mode 1 or version 3 keeps 0.7. Entries without floats expect 0, 1 and 0
    // for dampen, bounce and loss; in version 1 a missing loss takes the bounce, 0.5.
    const Case cases[] = {
        {"version 1: the three floats", {1, {{"dampen", 0.25f}, {"bounce", 0.5f}, {"energyLossOnCollision", 0.1f}}}, 0.25f, 0.5f, 0.1f, 0.7f},
        {"version 1 without dampen: 0, and a missing loss repeats the bounce", {1, {{"bounce", 0.5f}}}, 0.0f, 0.5f, 0.5f, 0.7f},
        {"version 2 of a 3D world collision: the smallest radius", {2, {}, 1, 0}, 0.0f, 1.0f, 0.0f, 0.01f},
        {"version 2 of a 2D world collision keeps its radius", {2, {}, 1, 1}, 0.0f, 1.0f, 0.0f, 0.7f},
        {"version 3 keeps its radius", {3, {}, 1, 0}, 0.0f, 1.0f, 0.0f, 0.7f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy is needed because the cases are const and Transfer is not a const method.
        OlderCollisionModule older = c.older;
        StoredObject stored;
        BuildStoredTree(stored.tree, older, "CollisionModule");
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(older);
        // Constructed anew in each pass, so an absent field shows the module's default and not a
        // value from the previous case. The module is read on its own, without a system around it.
        CollisionModule read;
        ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "CollisionModule").outOfRange);
        // Exact comparison is right here: the old float becomes the curve's scalar without
        // arithmetic, so 0.1f has to return as the same float.
        EXPECT_EQ(read.dampen.GetScalar(), c.dampen);
        EXPECT_EQ(read.bounce.GetScalar(), c.bounce);
        EXPECT_EQ(read.energyLossOnCollision.GetScalar(), c.loss);
        EXPECT_EQ(read.radiusScale, c.radiusScale);
    }
}
