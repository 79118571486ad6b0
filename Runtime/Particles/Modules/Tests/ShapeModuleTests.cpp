/*
 * Covers the shape module from three sides: reading older stored forms, clamping and moving its
 * values, and computing emission bounds. The stored form tests write an OlderShapeModule, read the
 * bytes back into a default ShapeModule through the type checked reader and then run the load
 * clamps, so each expectation sees the conversion and the clamps together. The value tests set
 * fields directly and call the module's own methods. The bounds test runs a table of shapes, each
 * from the same starting box.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/Tests/OlderModuleForms.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// What a read of the older form leaves in a default module, after the load clamps.
struct ReadShape
{
    ShapeModule module;
    // The module already holds its defaults when the body runs, so a field the older form lacks
    // keeps its default unless the read derives it. The clamps come last because they have to see
    // the converted values.
    explicit ReadShape(OlderShapeModule older)
    {
        const StoredObject stored = StoreObject(older);
        ReadTypeChecked(stored.tree, stored.bytes, module);
        module.CheckConsistency();
    }
};
// The reference points into the argument. A temporary ReadShape lives until the end of the full
// expression, which is enough inside one EXPECT; a result kept for longer needs a named ReadShape,
// as readThree below.
const ShapeModule& ReadOlder(const ReadShape& read)
{
    return read.module;
}
} // namespace

TEST(ShapeModuleStoredForm, OlderVersionsComeForwardToTheCurrentFields)
{
    // The inner scope ends the life of every module and stored object before the live bytes are
    // compared at the end.
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemParticles);
    {
        // The surface types become their volumes with no thickness.
        const struct
        {
            int32_t stored;
            int32_t type;
        } surfaces[] = {{1, 0}, {3, 2}, {7, 4}, {9, 8}, {11, 10}};
        for (const auto& row : surfaces)
        {
            OlderShapeModule older;
            older.type = row.stored;
            const ReadShape read(older);
            // For example a stored type 3 must come out as type 2, with the thickness at 0 to mark
            // the surface.
            EXPECT_EQ(read.module.type, row.type) << row.stored;
            EXPECT_EQ(read.module.radiusThickness, 0.0f) << row.stored;
        }
        // A current type keeps its thickness.
        OlderShapeModule sphere;
        sphere.radiusThickness = 0.5f;
        EXPECT_EQ(ReadOlder(ReadShape(sphere)).radiusThickness, 0.5f);

        OlderShapeModule mesh;
        mesh.type = ShapeModule::kShapeMesh;
        mesh.storeMeshScale = true;
        // The test only asks for the mesh scale to be stored; the value 2 on each axis comes from
        // OlderShapeModule, as do the box size (1, 2, 3) and the radius and arc further down.
        EXPECT_EQ(ReadOlder(ReadShape(mesh)).scale, Vector3f(2.0f, 2.0f, 2.0f));

        for (const int32_t type : {ShapeModule::kShapeBox, ShapeModule::kShapeBoxShell, ShapeModule::kShapeBoxEdge})
        {
            OlderShapeModule box;
            box.type = type;
            box.storeBox = true;
            EXPECT_EQ(ReadOlder(ReadShape(box)).scale, Vector3f(1.0f, 2.0f, 3.0f)) << type;
        }
        // The box size belongs to the box types only.
        OlderShapeModule cone;
        cone.type = ShapeModule::kShapeCone;
        cone.storeBox = true;
        EXPECT_EQ(ReadOlder(ReadShape(cone)).scale, Vector3f(1.0f, 1.0f, 1.0f));

        OlderShapeModule three;
        // In version 3 the radius and the arc are expected to fill only the value of the current
        // structure. The mode, the spread and the speed must then hold their defaults: 0, 0 and a
        // constant 1.
        three.version = 3;
        three.type = ShapeModule::kShapeCircle;
        const ReadShape readThree(three);
        const ShapeModule& read = readThree.module;
        EXPECT_EQ(read.radius.value, 2.5f);
        EXPECT_EQ(read.radius.mode, 0);
        EXPECT_EQ(read.radius.spread, 0.0f);
        EXPECT_EQ(read.radius.speed.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(read.radius.speed.GetScalar(), 1.0f);
        EXPECT_EQ(read.arc.value, 90.0f);

        // Both states are stored, since a false switch has to give 0 just as a true one gives 1.
        for (const bool randomDirection : {true, false})
        {
            OlderShapeModule two;
            two.version = 2;
            two.storeRandomDirection = true;
            two.randomDirection = randomDirection;
            EXPECT_EQ(ReadOlder(ReadShape(two)).randomDirectionAmount, randomDirection ? 1.0f : 0.0f);
        }
        // Without the old switch the amount stays.
        OlderShapeModule bare;
        bare.version = 2;
        EXPECT_EQ(ReadOlder(ReadShape(bare)).randomDirectionAmount, 0.0f);

        // Version 5 keeps the obsolete numbers for the clamps, which keep them as they are.
        ShapeModule current;
        // The same number 3 became 2 when read from the older form above. Here the version is
        // current, so no conversion may touch it.
        current.type = 3;
        const StoredObject stored = StoreObject(current);
        EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 5);
        ShapeModule again;
        ReadTypeChecked(stored.tree, stored.bytes, again);
        EXPECT_EQ(again.type, 3);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), liveBefore);
}

TEST(ShapeModuleValues, LoadedValuesAreClampedAndTheLoopPositionsMoveWithTheUpperSpeed)
{
    // Each value starts outside its range and must land on the nearer end: a radius of 0 on the
    // minimum 0.01, an arc of 400 on 360, a placement mode of 7 on 2.
    ShapeModule m;
    m.radius.value = 0.0f;
    m.arc.value = 400.0f;
    m.angle = -5.0f;
    m.placementMode = 7;
    m.type = -1;
    m.length = -2.0f;
    m.randomDirectionAmount = 3.0f;
    m.CheckConsistency();
    EXPECT_EQ(m.radius.value, 0.01f);
    EXPECT_EQ(m.arc.value, 360.0f);
    EXPECT_EQ(m.angle, 0.0f);
    EXPECT_EQ(m.placementMode, 2);
    EXPECT_EQ(m.type, 0);
    EXPECT_EQ(m.length, 0.0f);
    EXPECT_EQ(m.randomDirectionAmount, 1.0f);

    m.radius.speed.Reset(kMinMaxCurveTwoScalars, 5.0f);
    m.radius.speed.SetMinScalar(2.0f);
    m.arc.speed.Reset(kMinMaxCurveScalar, -1.0f);
    // Each call moves a position by speed times time step and keeps the former position as the
    // previous one. The radius gains 5 × 0.1 = 0.5 per call, so two calls give 1.0 after 0.5; the
    // lower speed 2 would give 0.4. The arc runs backwards by 0.1 per call and may go below zero.
    m.UpdateSpeedPositions(0.5f, 0.1f);
    m.UpdateSpeedPositions(0.5f, 0.1f);
    EXPECT_FLOAT_EQ(m.runningValues[ShapeModule::kRadiusPosition], 1.0f);
    EXPECT_FLOAT_EQ(m.runningValues[ShapeModule::kRadiusPrevPosition], 0.5f);
    EXPECT_FLOAT_EQ(m.runningValues[ShapeModule::kArcPosition], -0.2f);
    EXPECT_FLOAT_EQ(m.runningValues[ShapeModule::kArcPrevPosition], -0.1f);
    // Between two curves the upper one alone moves the loop: the ramp at half time, times 4.
    m.arc.speed.Reset(kMinMaxCurveTwoCurves, 4.0f);
    AnimationCurveFloat& lower = m.arc.speed.EditMinCurve();
    // The lower curve is made a constant -7, so any share of it in the movement would spoil the
    // expected step.
    lower = AnimationCurveFloat();
    lower.AddKeyAt(0.0f, -7.0f);
    lower.AddKeyAt(1.0f, -7.0f);
    // The keys were edited directly on the curve, so its optimized flag is brought up to date
    // before the next evaluation.
    m.arc.speed.RefreshOptimizedFlag();
    m.UpdateSpeedPositions(0.5f, 1.0f);
    // The arc goes on from the -0.2 left above, so the test takes the difference: 0.5 × 4 × 1 s =
    // 2.
    EXPECT_FLOAT_EQ(m.runningValues[ShapeModule::kArcPosition] - m.runningValues[ShapeModule::kArcPrevPosition], 2.0f);
    // Playing puts the loop back to its start and seeds the generator from the given number. One
    // lane of the last state word is enough to tell the seed.
    m.OnPlay(9);
    EXPECT_EQ(m.runningValues[ShapeModule::kRadiusPosition], 0.0f);
    Rand4 expected;
    SeedRandom4(expected, 9);
    EXPECT_EQ(m.random.x[3], expected.x[3]);
}

TEST(ShapeModuleValues, EmissionBoundsCoverTheShapeAndTheTravelAlongItsDirections)
{
    const struct
    {
        const char* name;
        int32_t type;
        float randomDirection;
        Vector3f scale;
        float nearDistance;
        float farDistance;
        Vector3f min;
        Vector3f max;
    } rows[] = {
        {"sphere scaled by 2", ShapeModule::kShapeSphere, 0.0f, {2, 2, 2}, 0, 0, {-2, -2, -2}, {2, 2, 2}},
        {"box flying 3 along +z", ShapeModule::kShapeBox, 0.0f, {1, 1, 1}, 0, 3, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 3.5f}},
        // A negative speed flies backwards: the near distance reaches behind the box.
        {"box flying back", ShapeModule::kShapeBox, 0.0f, {1, 1, 1}, -2, 1, {-0.5f, -0.5f, -2.0f}, {0.5f, 0.5f, 1.5f}},
        {"hemisphere", ShapeModule::kShapeHemisphere, 0.0f, {1, 1, 1}, 0, 1, {-3, -3, 0}, {3, 3, 3}},
        {"line up along y", ShapeModule::kShapeLine, 0.0f, {1, 1, 1}, 0, 1, {-1, -0.1f, -0.1f}, {1, 1.1f, 0.1f}},
        // A random direction reaches every way, by the distances' sizes.
        {"box in every direction", ShapeModule::kShapeBox, 0.5f, {1, 1, 1}, 0, -1, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}},
        {"obsolete type", 3, 0.0f, {1, 1, 1}, 0, 5, {-7, -7, -7}, {7, 7, 7}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ShapeModule m;
        m.type = row.type;
        m.randomDirectionAmount = row.randomDirection;
        // A radius other than 1 keeps radius and travel apart in the result: 2 + 1 = 3 to the
        // sides.
        if (row.type == ShapeModule::kShapeHemisphere)
            m.radius.value = 2.0f;
        // Most rows expect a box smaller than this one, so ExpandBounds has to replace what it is
        // given, not grow it. The obsolete type expects the starting box back unchanged.
        MinMaxAABB box(Vector3f(-7, -7, -7), Vector3f(7, 7, 7));
        m.ExpandBounds(box, row.scale, row.nearDistance, row.farDistance);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(box.m_Min[axis], row.min[axis]) << axis;
            EXPECT_FLOAT_EQ(box.m_Max[axis], row.max[axis]) << axis;
        }
    }
}
