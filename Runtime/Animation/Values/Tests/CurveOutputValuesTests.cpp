/*
 * Builds small value layouts, clips and skeletons by hand and checks the conversions between
 * curves, values and poses against numbers that can be worked out on paper. Curve numbers and
 * sentinel values are chosen so that a result shows which curve, default or untouched slot it came
 * from. Blocks come from a counting allocator, and the tests that use one end by expecting no live
 * block, so a missed release fails the test too.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Values/CurveOutputValues.h"

namespace
{
// The rotation of `degrees` about one axis, in double precision.
void AxisRotation(int axis, double degrees, double (&q)[4])
{
    // Quaternions use the half angle, so degrees become radians with π / 360: 90 gives π/4, whose
    // sine and cosine are both 0.7071.
    const double h = degrees * M_PI / 360.0;
    q[0] = q[1] = q[2] = 0.0;
    q[axis] = std::sin(h);
    q[3] = std::cos(h);
}

// a ⊗ b (b applied first).
void Product(const double (&a)[4], const double (&b)[4], double (&r)[4])
{
    // Components are stored x, y, z, w. The result is written while both inputs are still being
    // read, so `r` must not be the same array as `a` or `b`.
    r[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    r[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    r[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    r[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}
} // namespace

// Compares the function with a reference that multiplies three single-axis rotations in double
// precision, after a few exact cases in order 0.
TEST(CurveOutputValues, EulerAnglesInEveryOrderMatchTheirAxisRotations)
{
    const BlobFloat4 quarter = EulerDegreesToQuaternion(90.0f, 0.0f, 0.0f, 0);
    EXPECT_NEAR(quarter.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(quarter.w, 0.70710677f, 1e-6f);
    EXPECT_EQ(quarter.y, 0.0f);
    const BlobFloat4 none = EulerDegreesToQuaternion(0.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
    // A full turn has a half angle of 180 degrees, so w is cos 180 = −1. That is the same rotation
    // as the identity, and the test pins that the sign is not folded back.
    const BlobFloat4 whole = EulerDegreesToQuaternion(360.0f, 0.0f, 0.0f, 0);
    EXPECT_NEAR(whole.x, 0.0f, 1e-6f);
    EXPECT_NEAR(whole.w, -1.0f, 1e-6f);

    // The order names the axes applied first to last: XYZ, XZY, YZX, YXZ, ZXY, ZYX.
    const int sequence[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // The angles include a middle-axis value close to 90 degrees, where Euler angles nearly lose a
    // degree of freedom, and values beyond a half and a full turn.
    const float angles[][3] = {{30.0f, -45.0f, 60.0f}, {170.0f, 20.0f, -95.0f}, {-10.0f, 89.0f, 5.0f}, {400.0f, -250.0f, 33.0f}};
    for (int order = 0; order < 6; ++order)
        for (const auto& a : angles)
        {
            SCOPED_TRACE(order);
            double q[4] = {0, 0, 0, 1};
            for (int step = 0; step < 3; ++step)
            {
                double axis[4], next[4];
                AxisRotation(sequence[order][step], a[sequence[order][step]], axis);
                // Multiplying the new axis on the left applies it after what `q` already holds.
                // Order 1, for example, ends as Y ⊗ Z ⊗ X: x first, then z, then y. The separate
                // `next` keeps Product from overwriting its own input.
                Product(axis, q, next);
                std::memcpy(q, next, sizeof(q));
            }
            const BlobFloat4 got = EulerDegreesToQuaternion(a[0], a[1], a[2], order);
            // q and −q are the same rotation, so the reference is flipped to the result's side
            // when their dot product is negative, before comparing components.
            const double sign = got.x * q[0] + got.y * q[1] + got.z * q[2] + got.w * q[3] < 0.0 ? -1.0 : 1.0;
            EXPECT_NEAR(got.x, sign * q[0], 1e-6);
            EXPECT_NEAR(got.y, sign * q[1], 1e-6);
            EXPECT_NEAR(got.z, sign * q[2], 1e-6);
            EXPECT_NEAR(got.w, sign * q[3], 1e-6);
        }
}

// Runs one layout through the full fill without a mask, then with a write mask, then with an empty
// int table, and last through the float-only fill. The output is reused, so each stage starts from
// what the previous one left.
TEST(CurveOutputValues, CurvesFillBoundValuesAndDefaultsTheRest)
{
    CountingBlobAllocator blobs;
    // The layout gives one position, three quaternions, one scale, two floats and five ints; each
    // binding array below needs one entry per value of its kind. The three quaternions cover four
    // curves, Euler curves and no curves.
    const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeQuaternion, kValueTypeQuaternion,
        kValueTypeScale, kValueTypeFloat, kValueTypeFloat, kValueTypeInt, kValueTypeInt, kValueTypeInt, kValueTypeInt,
        kValueTypeInt};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, uint32_t(std::size(types)), blobs);
    ValueArray* defaults = CreateValueArray(*constant, blobs);
    ValueArray* output = CreateValueArray(*constant, blobs);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, blobs);
    ValueArrayMask* writeMask = CreateValueArrayMask(*constant, blobs);
    // These defaults belong to the unbound float 1 and int 4, so 9 and 77 in the output can only
    // have come from the defaults.
    defaults->m_Floats[1] = 9.0f;
    defaults->m_Ints[4] = 77;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Curves: position 0-2, quaternion 3-6 (all zero), Euler 7-9, float 10, ints 11-14.
    const std::vector<float> curves = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.5f, 2.9f, -0.5f, nan,
        1e9f};
    // A binding holds the index of the value's first curve, and −1 means no curve: position 0
    // reads curves 0, 1 and 2.
    int16_t positions[] = {0};
    int16_t quaternions[] = {3, -1, -1};
    // Quaternion 1 is −1 in the array above and 7 here, so it is built from the three Euler curves
    // 7 to 9. Quaternion 2 is −1 in both and takes its default.
    int16_t euler[] = {-1, 7, -1};
    int16_t orders[] = {0, 0, 0};
    int16_t scales[] = {-1};
    int16_t floats[] = {10, -1};
    int16_t ints[] = {11, 12, 13, 14, -1};
    // The table is 32 bytes, so a stride of 8 gives four entries, 0 to 3. The zeros between them
    // would show up in the results if the stride were ignored.
    const int32_t table[] = {100, 0, 101, 0, 102, 0, 103, 0};  // entries 8 bytes apart
    ClipValueBindings bindings;
    bindings.m_PositionBindings = positions;
    bindings.m_QuaternionBindings = quaternions;
    bindings.m_EulerBindings = euler;
    bindings.m_RotationOrders = orders;
    bindings.m_ScaleBindings = scales;
    bindings.m_FloatBindings = floats;
    bindings.m_IntBindings = ints;
    bindings.m_IntTable = table;
    // The default mask is 7 rather than 0 or 1, so an unbound value's mask byte cannot be mistaken
    // for the 1 of a bound one.
    ValueArrayFromCurveOutput(*defaults, curves.data(), bindings, 8, sizeof(table), *output, *mask, 7, nullptr);
    EXPECT_EQ(output->m_Positions[0].y, 2.0f);
    EXPECT_EQ(mask->m_Positions[0], 1);
    EXPECT_EQ(output->m_Quaternions[0].w, 1.0f) << "a zero quadruple reads as identity";
    EXPECT_NEAR(output->m_Quaternions[1].x, 0.70710677f, 1e-6f);
    EXPECT_EQ(output->m_Quaternions[2].w, 1.0f);
    EXPECT_EQ(mask->m_Quaternions[2], 7) << "unbound: the default mask value";
    // The scale has no curve; the 1 is what a newly created value array holds for it.
    EXPECT_EQ(output->m_Scales[0].x, 1.0f);
    EXPECT_EQ(output->m_Floats[0], 0.5f);
    EXPECT_EQ(output->m_Floats[1], 9.0f);
    const int32_t expectedInts[] = {102, 100, 100, 103, 77};  // 2.9 → 2, −0.5 → 0, NaN → 0, huge → last
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(output->m_Ints[i], expectedInts[i]) << "int " << i;
    }

    // Write mask: float 1's byte 0 keeps its value and mask byte; ints are written regardless.
    ValueArrayMaskFill(*writeMask, 1);
    // Float 1 is unbound, so without this zero byte the next call would overwrite it with the
    // default 9 and mask 0. The sentinels −3 and 42 show that neither happens.
    writeMask->m_Floats[1] = 0;
    output->m_Floats[1] = -3.0f;
    mask->m_Floats[1] = 42;
    // Cleared so that the 102 expected afterwards proves the int was written again.
    output->m_Ints[0] = 0;
    std::vector<float> quadruple = curves;
    // Curve 6 is the w of the first quaternion's quadruple, which becomes (0, 0, 0, 2).
    quadruple[6] = 2.0f;
    ValueArrayFromCurveOutput(*defaults, quadruple.data(), bindings, 8, sizeof(table), *output, *mask, 0, writeMask);
    EXPECT_EQ(output->m_Floats[1], -3.0f);
    EXPECT_EQ(mask->m_Floats[1], 42);
    EXPECT_EQ(output->m_Ints[0], 102);
    EXPECT_EQ(output->m_Quaternions[0].w, 1.0f) << "(0, 0, 0, 2) normalised";
    // An empty table leaves bound ints at their defaults.
    ValueArrayFromCurveOutput(*defaults, curves.data(), bindings, 8, 0, *output, *mask, 0, nullptr);
    // Int 0 held 102 from the previous call, so reading its default of 0 shows that the default is
    // written, not that the old value is kept.
    EXPECT_EQ(output->m_Ints[0], 0);
    // Float 1 already holds 9 with mask 0 from the call before; the mask byte changing to 5 is
    // what shows this call writes unbound floats.
    ValueArrayFloatsFromCurveOutput(*defaults, quadruple.data(), bindings, *output, *mask, 5, nullptr);
    EXPECT_EQ(output->m_Floats[1], 9.0f);
    EXPECT_EQ(mask->m_Floats[1], 5);

    BlobFree(output, blobs);
    BlobFree(defaults, blobs);
    DestroyValueArrayMask(mask, blobs);
    DestroyValueArrayMask(writeMask, blobs);
    DestroyValueArrayConstant(constant, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

// Covers a clip first without and then with a reference pose, and a float that is bound but masked
// off.
TEST(CurveOutputValues, ValueDeltasGiveStartStopAndReferenceValues)
{
    CountingBlobAllocator blobs;
    const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeFloat, kValueTypeFloat};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 4, blobs);
    ValueArray* start = CreateValueArray(*constant, blobs);
    ValueArray* stop = CreateValueArray(*constant, blobs);
    ValueArray* reference = CreateValueArray(*constant, blobs);
    ValueArrayMask* writeMask = CreateValueArrayMask(*constant, blobs);
    ValueArrayMaskFill(*writeMask, 1);
    writeMask->m_Floats[1] = 0;
    ClipMuscleConstant muscle;
    AllocateBlobArray(muscle.m_ValueArrayDelta, 9, blobs);
    // Curve c starts at c and stops at c + 10, so a result names its curve: position z is curve 2,
    // giving 2 and 12.
    for (uint32_t c = 0; c < 9; ++c)
        muscle.m_ValueArrayDelta[c] = ValueDelta{float(c), float(c) + 10.0f};
    int16_t positions[] = {0};
    // No quaternion binding array is set in this test, so the rotation comes from Euler curves 3
    // to 5.
    int16_t euler[] = {3};
    int16_t orders[] = {0};
    int16_t floats[] = {6, 7};
    ClipValueBindings bindings;
    bindings.m_PositionBindings = positions;
    bindings.m_EulerBindings = euler;
    bindings.m_RotationOrders = orders;
    bindings.m_FloatBindings = floats;
    // Float 1 is bound to curve 7 and would stop at 17; its mask byte of 0 has to preserve this
    // −1.
    stop->m_Floats[1] = -1.0f;
    ValueArrayFromValueDelta(muscle, bindings, *writeMask, *start, *stop, *reference);
    EXPECT_EQ(start->m_Positions[0].z, 2.0f);
    EXPECT_EQ(stop->m_Positions[0].z, 12.0f);
    EXPECT_EQ(reference->m_Positions[0].z, 2.0f) << "no reference pose: the start values";
    const BlobFloat4 euler345 = EulerDegreesToQuaternion(3.0f, 4.0f, 5.0f, 0);
    // Both sides come from the same conversion of the same angles, so the 16 bytes are compared
    // exactly, without a tolerance.
    EXPECT_EQ(std::memcmp(&start->m_Quaternions[0], &euler345, 16), 0);
    EXPECT_EQ(start->m_Floats[0], 6.0f);
    EXPECT_EQ(stop->m_Floats[1], -1.0f) << "masked off";
    AllocateBlobArray(muscle.m_ValueArrayReferencePose, 9, blobs);
    // Float 0 reads curve 6. Once the clip has a reference pose, its reference value is 0.25 and
    // no longer the start value 6.
    muscle.m_ValueArrayReferencePose[6] = 0.25f;
    ValueArrayFloatsFromValueDelta(muscle, bindings, *writeMask, *start, *stop, *reference);
    EXPECT_EQ(reference->m_Floats[0], 0.25f);
    // Both arrays were allocated into a local clip constant, so they are released by hand;
    // otherwise the live block count below would not reach zero.
    blobs.Deallocate(muscle.m_ValueArrayReferencePose.data());
    blobs.Deallocate(muscle.m_ValueArrayDelta.data());
    for (ValueArray* v : {start, stop, reference})
        BlobFree(v, blobs);
    DestroyValueArrayMask(writeMask, blobs);
    DestroyValueArrayConstant(constant, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

// Fills a three-node pose twice, first from node 1 on and then from node 0 with a skip list.
TEST(CurveOutputValues, SkeletonPosesTakeBoundValuesFromTheirFirstNodeOn)
{
    CountingBlobAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    SkeletonPose* defaults = CreateSkeletonPose(*skeleton, blobs);
    SkeletonPose* output = CreateSkeletonPose(*skeleton, blobs);
    defaults->m_X[2].t = BlobFloat3{5.0f, 6.0f, 7.0f, 0.0f};
    output->m_X[0].t.x = -9.0f;
    const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 3, blobs);
    ValueArray* values = CreateValueArray(*constant, blobs);
    values->m_Positions[0] = BlobFloat4{1.0f, 2.0f, 3.0f, 0.0f};
    values->m_Scales[0] = BlobFloat4{2.0f, 2.0f, 2.0f, 1.0f};
    SkeletonNodeBinding bindings[3];
    // Nodes 0 and 1 both name position 0: rows may share a value when a pose is read from values.
    bindings[0].m_Position = 0;
    bindings[1].m_Position = 0;
    bindings[1].m_Scale = 0;
    bindings[1].m_Quaternion = 7;  // past the array: the default
    // A null skip list leaves no node out. Starting at node 1 protects the −9 placed in node 0,
    // although that node does have a binding.
    SkeletonPoseFromValueArray(*skeleton, *defaults, *values, bindings, *output, nullptr, 1);
    EXPECT_EQ(output->m_X[0].t.x, -9.0f) << "node 0 is never written";
    EXPECT_EQ(output->m_X[1].t.y, 2.0f);
    EXPECT_EQ(output->m_X[1].s.z, 2.0f);
    EXPECT_EQ(output->m_X[1].q.w, 1.0f);
    EXPECT_EQ(output->m_X[2].t.z, 7.0f) << "no binding: the default pose";
    // Any entry other than −1 skips its node, so the 0 for node 2 means skip. The 0.5 written next
    // would otherwise turn back into the default 7.
    const int32_t skip[] = {-1, -1, 0};
    output->m_X[2].t.z = 0.5f;
    SkeletonPoseFromValueArray(*skeleton, *defaults, *values, bindings, *output, skip, 0);
    EXPECT_EQ(output->m_X[0].t.x, 1.0f);
    EXPECT_EQ(output->m_X[2].t.z, 0.5f) << "skipped";
    BlobFree(values, blobs);
    DestroyValueArrayConstant(constant, blobs);
    DestroySkeletonPose(output, blobs);
    DestroySkeletonPose(defaults, blobs);
    DestroySkeleton(skeleton, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

namespace
{
// Two transforms' values (positions, quaternions, scales), their curve bindings and a mask.
struct TransformValueRig
{
    CountingBlobAllocator blobs;
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* output = nullptr;
    ValueArrayMask* mask = nullptr;
    // Transform 0 has a position, a quaternion from four curves and no scale; transform 1 has no
    // position, Euler curves and a scale. Together they cover bound and unbound for each kind.
    int16_t positions[2] = {0, -1};
    int16_t quaternions[2] = {3, -1};
    int16_t euler[2] = {-1, 7};
    int16_t orders[2] = {0, 0};
    int16_t scales[2] = {-1, 10};
    ClipValueBindings bindings;

    TransformValueRig()
    {
        const uint32_t types[] = {kValueTypePosition, kValueTypePosition, kValueTypeQuaternion, kValueTypeQuaternion,
            kValueTypeScale, kValueTypeScale};
        constant = CreateValueArrayConstantFromTypes(types, 6, blobs);
        defaults = CreateValueArray(*constant, blobs);
        output = CreateValueArray(*constant, blobs);
        mask = CreateValueArrayMask(*constant, blobs);
        defaults->m_Positions[1] = BlobFloat4{4.0f, 5.0f, 6.0f, 0.0f};
        // Differs from the 1 of a new value array, so the tests can tell that an unbound scale was
        // copied from these defaults.
        defaults->m_Scales[0] = BlobFloat4{3.0f, 3.0f, 3.0f, 0.0f};
        // The bindings refer to this object's own arrays, so a test can change `orders` in place
        // without binding again. A copied rig would still refer to the arrays of the one it was
        // copied from.
        bindings.m_PositionBindings = positions;
        bindings.m_QuaternionBindings = quaternions;
        bindings.m_EulerBindings = euler;
        bindings.m_RotationOrders = orders;
        bindings.m_ScaleBindings = scales;
    }
    ~TransformValueRig()
    {
        DestroyValueArrayMask(mask, blobs);
        BlobFree(output, blobs);
        BlobFree(defaults, blobs);
        DestroyValueArrayConstant(constant, blobs);
        // This runs at the end of each test that uses the rig, so whatever a test allocates from
        // `blobs` has to be released before the rig goes out of scope.
        EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
    }
};
} // namespace

// Separates two meanings of −1: an index argument of −1 leaves that part of the output alone,
// while a binding of −1 writes the default.
TEST(TransformValues, OneTransformFromCurvesTakesBoundPartsAndDefaultsTheRest)
{
    TransformValueRig rig;
    // Curves: position 0-2, quaternion 3-6 (all 0), Euler 7-9, scale 10-12.
    const float curves[] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 2.0f, 2.5f, 3.0f};
    // Value 0 of each kind is asked for, with 7 as the mask byte for parts that have no curve.
    SetTransformValuesFromCurves(0, 0, 0, *rig.defaults, curves, rig.bindings, *rig.output, *rig.mask, 7);
    EXPECT_EQ(rig.output->m_Positions[0].y, 2.0f);
    EXPECT_EQ(rig.mask->m_Positions[0], 1);
    const BlobFloat4& q0 = rig.output->m_Quaternions[0];
    EXPECT_TRUE(q0.x == 0.0f && q0.y == 0.0f && q0.z == 0.0f && q0.w == 1.0f) << "a quaternion of length 0 is the identity";
    EXPECT_EQ(rig.mask->m_Quaternions[0], 1);
    EXPECT_EQ(rig.output->m_Scales[0].x, 3.0f) << "unbound: the default";
    EXPECT_EQ(rig.mask->m_Scales[0], 7);

    // The second transform: its Euler curves in each order give 90° about x alone; its position
    // index of −1 writes nothing.
    for (int16_t order = 0; order < 6; ++order)
    {
        // Only the x angle (curve 7) is nonzero, so the order of the axes cannot matter, and all
        // six orders must give the same quaternion.
        rig.orders[1] = order;
        // Reset in each round, so the check below shows that a position index of −1 wrote nothing,
        // not even the default (4, 5, 6).
        rig.output->m_Positions[1] = BlobFloat4{-1.0f, -1.0f, -1.0f, 0.0f};
        SetTransformValuesFromCurves(-1, 1, 1, *rig.defaults, curves, rig.bindings, *rig.output, *rig.mask, 0);
        const BlobFloat4& q = rig.output->m_Quaternions[1];
        EXPECT_NEAR(q.x, 0.70710677f, 1e-6f) << order;
        EXPECT_NEAR(q.w, 0.70710677f, 1e-6f) << order;
        EXPECT_NEAR(q.y, 0.0f, 1e-6f) << order;
        EXPECT_NEAR(q.z, 0.0f, 1e-6f) << order;
        EXPECT_EQ(rig.output->m_Positions[1].x, -1.0f);
        // Scale 1 starts at curve 10, so its y is curve 11, which holds 2.5.
        EXPECT_EQ(rig.output->m_Scales[1].y, 2.5f);
    }
    // Now the position index is valid but its binding is −1, so the default is written with the
    // mask byte passed in.
    SetTransformValuesFromCurves(1, -1, -1, *rig.defaults, curves, rig.bindings, *rig.output, *rig.mask, 0);
    EXPECT_EQ(rig.output->m_Positions[1].z, 6.0f);
    EXPECT_EQ(rig.mask->m_Positions[1], 0);
}

// Reads transform 0 without a reference pose, then transform 1 with one, then transform 0 again
// with the mask cleared.
TEST(TransformValues, ClipStartStopAndReferenceOfOneTransform)
{
    TransformValueRig rig;
    ClipMuscleConstant muscle;
    // Thirteen deltas reach curve 12, the last one used: the z of scale 1, which starts at curve
    // 10.
    AllocateBlobArray(muscle.m_ValueArrayDelta, 13, rig.blobs);
    for (uint32_t c = 0; c < 13; ++c)
        muscle.m_ValueArrayDelta[c] = ValueDelta{float(c), float(c) + 10.0f};
    ValueArrayMaskFill(*rig.mask, 1);
    Xform start, stop, reference;
    GetClipTransformStartStop(muscle, rig.bindings, *rig.mask, 0, 0, 0, start, stop, reference);
    EXPECT_EQ(start.t.z, 2.0f);
    EXPECT_EQ(stop.t.z, 12.0f);
    EXPECT_EQ(std::memcmp(&reference, &start, sizeof(Xform)), 0) << "no reference pose: the start";
    // Curves 3 to 6 give (3, 4, 5, 6) at the start and (13, 14, 15, 16) at the stop. They are not
    // normalised, unlike quaternions filled from sampled curves.
    EXPECT_EQ(start.q.w, 6.0f) << "quaternion values are taken as stored";
    EXPECT_EQ(stop.q.x, 13.0f);
    EXPECT_EQ(start.s.x, 1.0f) << "no scale curve: one";

    // Euler angles for the second transform's start, stop and reference.
    AllocateBlobArray(muscle.m_ValueArrayReferencePose, 13, rig.blobs);
    // Curve 7 is the x angle of transform 1 and curve 10 its scale x. The expected turn about x
    // alone also needs curves 8 and 9 to be zero in the new array.
    muscle.m_ValueArrayReferencePose[7] = 90.0f;
    muscle.m_ValueArrayReferencePose[10] = 0.5f;
    GetClipTransformStartStop(muscle, rig.bindings, *rig.mask, 1, 1, 1, start, stop, reference);
    const BlobFloat4 expected = EulerDegreesToQuaternion(7.0f, 8.0f, 9.0f, 0);
    EXPECT_EQ(std::memcmp(&start.q, &expected, 16), 0);
    EXPECT_NEAR(reference.q.x, 0.70710677f, 1e-6f);
    EXPECT_EQ(reference.s.x, 0.5f);
    // The scale's y is curve 11, so its stop value is 11 + 10.
    EXPECT_EQ(stop.s.y, 21.0f);
    EXPECT_EQ(start.t.x, 0.0f) << "no position curve: zero";

    // A mask byte clear: the identity, whatever the curves hold.
    ValueArrayMaskClear(*rig.mask);
    // Transform 0 has position and quaternion curves, whose stop values were 12 for z and 13 for
    // q.x. With the mask clear they must give way to the identity, and the outputs must not keep
    // the previous call's values.
    GetClipTransformStartStop(muscle, rig.bindings, *rig.mask, 0, 0, 0, start, stop, reference);
    EXPECT_EQ(stop.t.z, 0.0f);
    EXPECT_EQ(stop.q.w, 1.0f);
    EXPECT_EQ(stop.q.x, 0.0f);
    EXPECT_EQ(stop.s.z, 1.0f);
    rig.blobs.Deallocate(muscle.m_ValueArrayReferencePose.data());
    rig.blobs.Deallocate(muscle.m_ValueArrayDelta.data());
}

// Copies a pose into values, then walks chains in both directions, including chains that are empty
// and one that runs past the root.
TEST(TransformValues, PosesAndValuesMeetForTheWholeSkeletonAndForOneChain)
{
    CountingBlobAllocator blobs;
    // 0 ← 1 ← 2 ← 3 and 1 ← 4.
    Skeleton* skeleton = CreateSkeleton(5, 0, blobs);
    const int32_t parents[] = {-1, 0, 1, 2, 1};
    for (int32_t i = 0; i < 5; ++i)
        skeleton->m_Node.Get()[i].m_ParentId = parents[i];
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    SkeletonPose* defaults = CreateSkeletonPose(*skeleton, blobs);
    SkeletonPose* output = CreateSkeletonPose(*skeleton, blobs);
    for (uint32_t i = 0; i < 5; ++i)
    {
        // Node i has translation x = i, a turn of 0.2 · i radians about z and scale x = 1 + i. The
        // defaults use −i instead, so the sign of an output's x tells which source it came from
        // for nodes 1 to 4.
        pose->m_X[i].t = BlobFloat3{float(i), 0.0f, 0.0f, 0.0f};
        pose->m_X[i].q = BlobFloat4{0.0f, 0.0f, std::sin(0.1f * float(i)), std::cos(0.1f * float(i))};
        pose->m_X[i].s = BlobFloat3{1.0f + float(i), 1.0f, 1.0f, 0.0f};
        defaults->m_X[i].t = BlobFloat3{-float(i), -1.0f, 0.0f, 0.0f};
        // No source pose has a y of 99, so a node that still shows it was not written.
        output->m_X[i].t.y = 99.0f;
    }
    const uint32_t types[] = {kValueTypePosition, kValueTypePosition, kValueTypePosition, kValueTypeQuaternion,
        kValueTypeQuaternion, kValueTypeScale};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 6, blobs);
    ValueArray* values = CreateValueArray(*constant, blobs);
    // Node i's rows: 0 binds position 0; 1 position 1, quaternion 0, scale 0; 2 position 2 and
    // quaternion 1; 3 nothing; 4 a position past the array.
    SkeletonNodeBinding rows[5];
    rows[0].m_Position = 0;
    rows[1] = SkeletonNodeBinding{1, 0, 0};
    rows[2].m_Position = 2;
    rows[2].m_Quaternion = 1;
    rows[4].m_Position = 9;
    CopyPoseToValueArray(*skeleton, *pose, rows, *values);
    EXPECT_EQ(values->m_Positions[0].x, 0.0f);
    EXPECT_EQ(values->m_Positions[1].x, 1.0f);
    EXPECT_EQ(values->m_Positions[2].x, 2.0f);
    EXPECT_EQ(std::memcmp(&values->m_Quaternions[1], &pose->m_X[2].q, 16), 0);
    // Scale 0 is bound by node 1 alone, whose scale x is 1 + 1.
    EXPECT_EQ(values->m_Scales[0].x, 2.0f);

    // A chain through the node-to-row map: node 3 up to (not including) node 1.
    const int32_t map[] = {0, 1, 2, 3, 4};
    ValueArray* fresh = CreateValueArray(*constant, blobs);
    // The walk covers nodes 3 and 2. Node 3 binds nothing, so position 2 and quaternion 1 are the
    // only values written.
    SkeletonPoseToValuesChain(*skeleton, *pose, rows, map, *fresh, 3, 1);
    EXPECT_EQ(fresh->m_Positions[2].x, 2.0f);
    EXPECT_EQ(fresh->m_Positions[1].x, 0.0f) << "the stop node is not written";
    // Two empty chains: one starts at its own stop node, the other starts from −1, which is no
    // node.
    SkeletonPoseToValuesChain(*skeleton, *pose, rows, map, *fresh, 3, 3);
    SkeletonPoseToValuesChain(*skeleton, *pose, rows, map, *fresh, -1, 0);
    EXPECT_EQ(fresh->m_Positions[0].x, 0.0f);

    // Nodes 1, 2 and 3 are written and node 0 is the stop. Node 4 hangs from node 1 but is no
    // ancestor of node 3, so it keeps its 99.
    SkeletonPoseFromValuesChain(*skeleton, *defaults, *values, rows, map, *output, 3, 0);
    EXPECT_EQ(output->m_X[0].t.y, 99.0f) << "the stop node is not written";
    EXPECT_EQ(output->m_X[1].t.x, 1.0f);
    EXPECT_EQ(output->m_X[1].s.x, 2.0f);
    EXPECT_EQ(std::memcmp(&output->m_X[2].q, &pose->m_X[2].q, 16), 0);
    EXPECT_EQ(output->m_X[3].t.x, -3.0f) << "unbound: the default pose";
    EXPECT_EQ(output->m_X[4].t.y, 99.0f) << "off the chain";
    // The walk above set this y to the default −1, so a new sentinel is needed before testing the
    // empty chain.
    output->m_X[3].t.y = 98.0f;
    SkeletonPoseFromValuesChain(*skeleton, *defaults, *values, rows, map, *output, 3, 3);
    EXPECT_EQ(output->m_X[3].t.y, 98.0f) << "a chain that stops at itself writes nothing";
    // A stop of −1 is the root's parent, so the walk includes the root: nodes 0, 1 and 4 are
    // written.
    SkeletonPoseFromValuesChain(*skeleton, *defaults, *values, rows, map, *output, 4, -1);
    // Node 4 names position 9 while the layout has three, so it takes the default x of −4.
    EXPECT_EQ(output->m_X[4].t.x, -4.0f) << "a value past its array: the default pose";
    EXPECT_EQ(output->m_X[0].t.x, 0.0f);

    BlobFree(fresh, blobs);
    BlobFree(values, blobs);
    DestroyValueArrayConstant(constant, blobs);
    for (SkeletonPose* p : {output, defaults, pose})
        DestroySkeletonPose(p, blobs);
    DestroySkeleton(skeleton, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}
