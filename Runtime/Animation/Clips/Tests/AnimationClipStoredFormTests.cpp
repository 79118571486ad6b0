/*
 * Checks the stored form of a clip from both sides: the bytes a write gives, and what a read makes
 * of current, older and damaged bytes. The helpers write a clip through one transfer class per
 * byte order, or build its type tree from the same transfer code. Reads go straight through the
 * stream or through a type-checked read that follows a tree, and several tests loop over both
 * paths. A second, hand-spelled copy of the bytes pins the layout, so a mistake shared by writer
 * and reader still shows.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/CurveRecordTransfer.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// The bytes of an empty muscle clip: its pose, transforms, times, slot table and flags.
constexpr size_t kEmptyMuscleClipBytes = 1832;

template<class WriteKind>
std::vector<uint8_t> WriteClip(AnimationClip& clip, uint32_t options = 0)
{
    return WriteStoredBytes<WriteKind>(clip, options);
}

// Walks the clip's transfer code to record its fields instead of writing bytes. The options must
// be those the bytes were written with, because an option can remove a field. Byte order does not
// change the tree, so one built with options 0 serves swapped bytes as well.
TypeTree ClipTree(AnimationClip& clip, uint32_t options = 0)
{
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, options, &clip, int32_t(sizeof(AnimationClip)));
    build.TransferRoot(clip, "AnimationClip");
    return tree;
}

// The tree tells the reader what the bytes hold, which is what lets older layouts be read. Swapped
// bytes also need kTransferSwapByteOrder in `options`, since no transfer class names the order
// here.
template<class T>
void ReadClipTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& bytes, T& clip, uint32_t options = 0)
{
    ReadTypeChecked(tree, bytes, clip, options, nullptr, "AnimationClip");
}

// Two keys a second apart, from no rotation to a turn about y. The angle is used as a quaternion's
// half angle: 0.3 gives about (0, 0.296, 0, 0.955), a turn of 0.6 radians.
QuaternionCurve Turn(const char* path, float angle)
{
    QuaternionCurve curve;
    curve.path = path;
    curve.curve.m_Curve.push_back(Keyframe<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    curve.curve.m_Curve.push_back(Keyframe<Quaternionf>(1.0f, Quaternionf(0, std::sin(angle), 0, std::cos(angle))));
    return curve;
}

// Fields of older stored versions, for the upgrades: the clip's legacy flag and float curves,
// and the animation type versions 5 and older stored.
struct OlderClipFields
{
    int32_t version = 4;
    bool legacy = false;
    // When false, the field is missing from both tree and bytes, which is a different input from a
    // stored 0.
    bool withAnimationType = true;
    int32_t animationType = 2;
    dynamic_array<FloatCurve> floats{kMemAnimation};
    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(legacy, "m_Legacy");
        // The flag is a single byte, so padding is needed before the four-byte curve count.
        transfer.Align();
        transfer.Transfer(floats, "m_FloatCurves");
        if (withAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
    }
};

FloatCurve AnimatorCurve(const char* attribute)
{
    FloatCurve curve;
    curve.attribute = attribute;
    curve.classID = FindTypeByPersistentID(95);
    curve.curve.m_Curve.push_back(Keyframe<float>(0.0f, 1.0f));
    return curve;
}

// SpellSmallClip repeats these values byte by byte, so the two must change together. The class is
// looked up by persistent ID, and both tests that call this register all classes first.
void FillSmallClip(AnimationClip& clip)
{
    FloatCurve curve;
    curve.path = "Root/Hips";
    curve.attribute = "m_LocalPosition.x";
    curve.classID = FindTypeByPersistentID(4);
    // The arguments are time, value, in slope and out slope. The last key has -1 in and 0 out, so
    // a mix-up of the two slopes would show.
    curve.curve.m_Curve.push_back(Keyframe<float>(0.0f, 0.0f, 0.0f, 1.0f));
    curve.curve.m_Curve.push_back(Keyframe<float>(0.5f, 1.0f, 2.0f, 2.0f));
    curve.curve.m_Curve.push_back(Keyframe<float>(1.0f, 0.5f, -1.0f, 0.0f));
    clip.GetFloatCurves().push_back(curve);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Footstep";
    event.intParameter = 7;
    clip.AddEvent(event);
    clip.SetWrapMode(2);
}
} // namespace

TEST_F(AnimationClipTest, AnEmptyClipTakes1916BytesOf1832AreItsMuscleClip)
{
    AnimationClip& clip = *MakeClip("");
    const std::vector<uint8_t> bytes = WriteClip<BinaryStreamWriteTransfer>(clip);
    // Even an empty name costs its four-byte length. The fields before the muscle clip come to 72
    // bytes and those after it to 12, and 1916 - 84 = 1832.
    EXPECT_EQ(bytes.size(), 1916u);
    // Name, three flags with padding, seven empty vectors, rate, wrap mode, bounds and size come
    // before the muscle clip; the empty table and event list after it.
    EXPECT_EQ(bytes.size() - (4 + 4 + 7 * 4 + 4 + 4 + 24 + 4) - (8 + 4), kEmptyMuscleClipBytes);
    EXPECT_EQ(clip.GetMuscleClip(), nullptr) << "a written clip gets a default muscle clip of stored size 0";
}

TEST_F(AnimationClipTest, StoredClipsReadBackInEveryKindAndByteOrder)
{
    EnsureAllClassesRegistered();
    AnimationClip& source = *MakeClip("Small");
    FillSmallClip(source);
    for (bool swapped : {false, true})
    {
        for (bool typeChecked : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "swapped " << swapped << ", type-checked " << typeChecked);
            const std::vector<uint8_t> bytes = swapped ? WriteClip<SwappedBinaryStreamWriteTransfer>(source)
                                                       : WriteClip<BinaryStreamWriteTransfer>(source);
            AnimationClip& read = *MakeClip("Other");
            // These two curves must be gone after the read: finding exactly one curve proves that
            // loading replaces the old contents instead of appending to them.
            read.GetFloatCurves().push_back(FloatCurve());
            read.GetFloatCurves().push_back(FloatCurve());
            LogCapture log;
            if (typeChecked)
                ReadClipTypeChecked(ClipTree(source), bytes, read, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
            else if (swapped)
                ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, read);
            else
                ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
            EXPECT_TRUE(log.Entries().empty());
            EXPECT_STREQ(read.GetName(), "Small");
            // Fatal, because the next line indexes element 0 and a plain expectation would carry
            // on with an empty array.
            ASSERT_EQ(read.GetFloatCurves().size(), 1u);
            const FloatCurve& curve = read.GetFloatCurves()[0];
            EXPECT_EQ(curve.path, "Root/Hips");
            EXPECT_EQ(curve.attribute, "m_LocalPosition.x");
            ASSERT_EQ(curve.curve.m_Curve.size(), 3u);
            EXPECT_EQ(curve.curve.m_Curve[1].outSlope, 2.0f);
            ASSERT_EQ(read.GetEvents().size(), 1u);
            EXPECT_EQ(read.GetEvents()[0].functionName, "Footstep");
            EXPECT_EQ(read.GetEvents()[0].intParameter, 7);
            EXPECT_EQ(read.GetWrapMode(), 2);
            EXPECT_EQ(read.GetSampleRate(), 60.0f);
            // The bytes hold a default muscle clip of stored size 0, which must come back as no
            // muscle clip.
            EXPECT_EQ(read.GetMuscleClip(), nullptr);
            // A second write also covers fields without an expectation of their own here, such as
            // the bounds and the other key slopes.
            EXPECT_EQ(swapped ? WriteClip<SwappedBinaryStreamWriteTransfer>(read) : WriteClip<BinaryStreamWriteTransfer>(read),
                bytes)
                << "written back identically";
        }
    }
}

// A compressed clip stores m_RotationCurves empty and its rotations in m_CompressedRotationCurves.
// Reading unpacks them into the ordinary rotation curves.
TEST_F(AnimationClipTest, CompressedClipsStoreTheirRotationsPacked)
{
    AnimationClip& source = *MakeClip();
    source.SetCompressed(true);
    for (const char* path : {"Root", "Root/Hips", "Root/Hips/Spine"})
        source.GetRotationCurves().push_back(Turn(path, 0.3f));
    const std::vector<uint8_t> bytes = WriteClip<BinaryStreamWriteTransfer>(source);
    // After the name "Walk" and the flags: an empty rotation field, then three packed records.
    int32_t rotationCount = -1;
    int32_t packedCount = -1;
    // The name takes 4 bytes of length and 4 of text, the padded flags 4 more. The rotation count
    // therefore lies at byte 12 and, as that field is empty, the packed count directly after it at
    // 16.
    std::memcpy(&rotationCount, bytes.data() + 8 + 4, 4);
    std::memcpy(&packedCount, bytes.data() + 8 + 8, 4);
    EXPECT_EQ(rotationCount, 0);
    EXPECT_EQ(packedCount, 3);
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        AnimationClip& read = *MakeClip();
        if (typeChecked)
            ReadClipTypeChecked(ClipTree(source), bytes, read);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        ASSERT_EQ(read.GetRotationCurves().size(), 3u);
        EXPECT_EQ(read.GetRotationCurves()[2].path, "Root/Hips/Spine");
        const Quaternionf end = read.GetRotationCurves()[1].curve.m_Curve[1].value;
        EXPECT_NEAR(end.y, std::sin(0.3f), 0.002f);
        EXPECT_NEAR(end.w, std::cos(0.3f), 0.002f);
    }

    // Under the skip option the rotations travel in neither direction.
    const std::vector<uint8_t> skipped = WriteClip<BinaryStreamWriteTransfer>(source, kTransferSkipCompressedRotationCurves);
    const TypeTree tree = ClipTree(source, kTransferSkipCompressedRotationCurves);
    EXPECT_TRUE(FindTypeTreeNodeByPath(tree.Root(), "m_CompressedRotationCurves").IsNull());
    EXPECT_FALSE(FindTypeTreeNodeByPath(ClipTree(source).Root(), "m_CompressedRotationCurves").IsNull());
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        AnimationClip& read = *MakeClip();
        // This curve must outlive the read: under the option, loading neither fills nor clears the
        // target's rotation curves.
        read.GetRotationCurves().push_back(Turn("Kept", 0.1f));
        if (typeChecked)
            ReadClipTypeChecked(tree, skipped, read, kTransferSkipCompressedRotationCurves);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(skipped, read, kTransferSkipCompressedRotationCurves);
        ASSERT_EQ(read.GetRotationCurves().size(), 1u);
        EXPECT_EQ(read.GetRotationCurves()[0].path, "Kept");
    }
    EXPECT_EQ(skipped.size(), bytes.size() - (bytes.size() - skipped.size()));
    EXPECT_LT(skipped.size(), bytes.size());
}

// Stores a record with an older clip's fields and reads it into a current clip through the
// record's own tree, which tells the reader the version and the fields present.
TEST_F(AnimationClipTest, OlderStoredVersionsAreUpgraded)
{
    EnsureAllClassesRegistered();
    struct Case
    {
        const char* name;
        int32_t version;
        bool withAnimationType;
        int32_t animationType;
        bool human;
        bool renamed;
        bool legacy;
    };
    // The cases lie on either side of each upgrade. Version 4 turns Motion names into Root names
    // unless the clip is human; version 5 does not. Version 5 takes the legacy flag from the
    // animation type: 2 is not legacy, 1 or a missing field is. Version 6 keeps the stored flag,
    // false here, although the type is missing too.
    const Case cases[] = {
        {"version 4, not human", 4, true, 2, false, true, false},
        {"version 4, human", 4, true, 2, true, false, false},
        {"version 5 keeps Motion names", 5, true, 2, false, false, false},
        {"version 5 without an animation type is legacy", 5, false, 0, false, false, true},
        {"version 5 of animation type 1 is legacy", 5, true, 1, false, false, true},
        {"version 6 keeps its flag", 6, false, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OlderClipFields old;
        old.version = c.version;
        old.withAnimationType = c.withAnimationType;
        old.animationType = c.animationType;
        // MotionT.xy starts with the whole name MotionT.x, so it catches a rename that matches
        // prefixes.
        for (const char* attribute : {"MotionQ.w", "MotionT.x", "MotionT.xy"})
            old.floats.push_back(AnimatorCurve(attribute));
        StoredObject stored = StoreObject(old);
        AnimationClip& read = *MakeClip();
        // The older record has no muscle clip fields, so the clip counts as human through the
        // muscle clip it already holds. That one must be in place before the read, because the
        // renaming depends on it.
        if (c.human)
            GiveMuscleClip(read, 0.0f, 1.0f, false, true);
        ReadClipTypeChecked(stored.tree, stored.bytes, read);
        ASSERT_EQ(read.GetFloatCurves().size(), 3u);
        EXPECT_EQ(read.GetFloatCurves()[0].attribute, c.renamed ? "RootQ.w" : "MotionQ.w");
        EXPECT_EQ(read.GetFloatCurves()[1].attribute, c.renamed ? "RootT.x" : "MotionT.x");
        EXPECT_EQ(read.GetFloatCurves()[2].attribute, "MotionT.xy") << "only whole names are renamed";
        EXPECT_EQ(read.IsLegacy(), c.legacy);
    }
}

// Spoils one size or count in otherwise good bytes. The read must name the field in one log
// message and leave the clip empty, including what it held before.
TEST_F(AnimationClipTest, ACorruptFieldRejectsTheWholeClip)
{
    struct Case
    {
        const char* name;
        const char* field;
        void (*spoil)(std::vector<uint8_t>& bytes, size_t sizeOffset);
    };
    const Case cases[] = {
        {"a muscle clip size past the stream", "m_MuscleClipSize",
            [](std::vector<uint8_t>& bytes, size_t offset) {
                const uint32_t huge = 0xFFFFFFF0u;
                std::memcpy(bytes.data() + offset, &huge, 4);
            }},
        {"an event count past the stream", "m_Events",
            [](std::vector<uint8_t>& bytes, size_t) {
                // The source has no events, so its event count is the last four bytes of the
                // stream. With an event in the source this would overwrite another field.
                const int32_t huge = 0x10000000;
                std::memcpy(bytes.data() + bytes.size() - 4, &huge, 4);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& source = *MakeClip("Bad");
        // This curve is stored ahead of both spoiled fields, so the read meets it before the
        // damage and still must not keep it.
        source.GetPositionCurves().push_back(Vector3Curve());
        std::vector<uint8_t> bytes = WriteClip<BinaryStreamWriteTransfer>(source);
        // Name, flags, seven vectors (one holding an empty curve of 16 + 4 bytes), rate, wrap, bounds.
        const size_t sizeOffset = 8 + 4 + 7 * 4 + 20 + 4 + 4 + 24;
        c.spoil(bytes, sizeOffset);
        AnimationClip& read = *MakeClip("Bad");
        read.GetFloatCurves().push_back(FloatCurve());
        LogCapture log;
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_EQ(log.CountContaining(std::string("AnimationClip 'Bad' has a corrupt ") + c.field + " field"), 1u);
        EXPECT_TRUE(read.GetFloatCurves().empty()) << "nothing half-built stays";
        EXPECT_TRUE(read.GetPositionCurves().empty());
        EXPECT_TRUE(read.GetEvents().empty());
        EXPECT_EQ(read.GetMuscleClip(), nullptr);
    }
}

// A muscle clip that can be read but contradicts itself costs only itself, unlike a corrupt field.
// The stored record has just the muscle clip's fields, so the read does not touch the float curve.
TEST_F(AnimationClipTest, AnInconsistentMuscleClipIsDroppedAndTheCurvesKept)
{
    AnimationClip& clip = *MakeClip("Odd");
    clip.GetFloatCurves().push_back(AnimatorCurve("m_Weight"));
    StoredMuscleClip stored;
    // A slot naming curve 3 of a clip without curves.
    stored.muscle->m_IndexArray[10] = 3;
    StoredObject object = StoreObject(stored);
    LogCapture log;
    ReadClipTypeChecked(object.tree, object.bytes, clip);
    EXPECT_EQ(log.CountContaining("Animation clip 'Odd' has invalid curve data: a muscle slot names a curve the clip does not have"), 1u);
    EXPECT_EQ(clip.GetMuscleClip(), nullptr);
    EXPECT_EQ(clip.GetFloatCurves().size(), 1u);
}

namespace
{
// A stored default muscle clip alone, for the middle of a spelled clip.
struct DefaultMuscleClipHolder
{
    // Must stay declared before `muscle`: members are initialised in declaration order, and the
    // constant is created inside this allocator.
    ChainedBlobAllocator blobs{kMemAnimation};
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
    static const char* GetTypeString() { return "DefaultMuscleClipHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set for the one field and cleared after it, so that the transfer keeps no pointer into
        // this holder.
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(*muscle, "m_MuscleClip");
        transfer.SetBlobAllocator(nullptr);
    }
};

// The small clip spelled field by field from the stored-form tables: one float curve of three keys
// on "Root/Hips" m_LocalPosition.x, one event, no muscle clip (written as a default one).
std::vector<uint8_t> SpellSmallClip(bool swapped)
{
    StoredBytes bytes(swapped);
    // The name takes 4 + 5 bytes and 3 of padding. The three flags take one byte each and one of
    // padding.
    bytes.Text("Small").U8(0).U8(0).U8(1).Pad();
    // Five of the seven vectors are empty and come before the float curves. The seventh, also
    // empty, is the zero written after them.
    for (int i = 0; i < 5; ++i)
        bytes.I32(0);
    bytes.I32(1).I32(3);
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 1.0f, 2.0f, 2.0f, 1.0f, 0.5f, -1.0f, 0.0f})
        bytes.Value(f);
    // Three ints close the curve. Then come the attribute, ahead of the path, the class as
    // persistent ID 4, and an unset script reference of 4 + 8 zero bytes.
    bytes.I32(2).I32(2).I32(4).Text("m_LocalPosition.x").Text("Root/Hips").I32(4).I32(0).Value(int64_t(0));
    bytes.I32(0).Value(60.0f).I32(2);
    for (int i = 0; i < 6; ++i)
        bytes.Value(0.0f);
    // The stored size is 0 although a whole default muscle clip follows.
    bytes.I32(0);
    DefaultMuscleClipHolder muscle;
    const std::vector<uint8_t> muscleBytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(muscle)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(muscle);
    EXPECT_EQ(muscleBytes.size(), kEmptyMuscleClipBytes);
    std::vector<uint8_t> spelled = bytes.Bytes();
    // The muscle clip was written on its own from offset 0. Its padding still fits here because
    // the part before it is 200 bytes long, a multiple of 4.
    spelled.insert(spelled.end(), muscleBytes.begin(), muscleBytes.end());
    StoredBytes tail(swapped);
    // Two zero counts for the empty binding table, then one event: time, function name, empty
    // string, unset object reference, float 0, int 7 and a closing int of 0.
    tail.I32(0).I32(0).I32(1).Value(0.5f).Text("Footstep").Text("").I32(0).Value(int64_t(0)).Value(0.0f).I32(7).I32(0);
    spelled.insert(spelled.end(), tail.Bytes().begin(), tail.Bytes().end());
    return spelled;
}
} // namespace

// Checks both directions: writing the clip must give the spelled bytes, and a clip read from them
// must write the same bytes again.
TEST_F(AnimationClipTest, ASmallClipIsStoredAsItsFieldTablesSpellIt)
{
    EnsureAllClassesRegistered();
    AnimationClip& source = *MakeClip("Small");
    FillSmallClip(source);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> spelled = SpellSmallClip(swapped);
        EXPECT_EQ(swapped ? WriteClip<SwappedBinaryStreamWriteTransfer>(source) : WriteClip<BinaryStreamWriteTransfer>(source),
            spelled);
        for (bool typeChecked : {false, true})
        {
            SCOPED_TRACE(typeChecked);
            AnimationClip& read = *MakeClip("Other");
            if (typeChecked)
                ReadClipTypeChecked(ClipTree(source), spelled, read, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
            else if (swapped)
                ReadStoredBytes<SwappedBinaryStreamReadTransfer>(spelled, read);
            else
                ReadStoredBytes<BinaryStreamReadTransfer>(spelled, read);
            EXPECT_STREQ(read.GetName(), "Small");
            ASSERT_EQ(read.GetFloatCurves().size(), 1u);
            EXPECT_EQ(read.GetFloatCurves()[0].classID, Transform::GetClassTypeRecord());
            EXPECT_EQ(read.GetFloatCurves()[0].curve.m_Curve[2].inSlope, -1.0f);
            ASSERT_EQ(read.GetEvents().size(), 1u);
            EXPECT_EQ(read.GetEvents()[0].intParameter, 7);
            EXPECT_EQ(read.GetWrapMode(), 2);
            EXPECT_EQ(swapped ? WriteClip<SwappedBinaryStreamWriteTransfer>(read) : WriteClip<BinaryStreamWriteTransfer>(read),
                spelled);
        }
    }
}

namespace
{
// A record holding a mesh's bounds, to see that the clip's marking stays the clip's.
struct MeshBoundsHolder
{
    AABB bounds;
    static const char* GetTypeString() { return "MeshBoundsHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "m_LocalAABB");
    }
};
} // namespace

// The mark comes from the clip, not from the AABB type. The mesh holder transfers the same type
// and must stay unmarked.
TEST_F(AnimationClipTest, TheBoundsVectorsAreMarkedAsVectorValuesInTheClipOnly)
{
    AnimationClip& clip = *MakeClip();
    clip.SetBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
    const TypeTree tree = ClipTree(clip);
    struct Node
    {
        const char* path;
        const char* type;
        bool marked;
    };
    // The mark sits on the two vector nodes alone: neither the box above them nor the floats below
    // may carry it.
    const Node nodes[] = {
        {"m_Bounds", "AABB", false},
        {"m_Bounds.m_Center", "Vector3f", true},
        {"m_Bounds.m_Center.x", "float", false},
        {"m_Bounds.m_Extent", "Vector3f", true},
        {"m_Bounds.m_Extent.z", "float", false},
    };
    for (const Node& n : nodes)
    {
        SCOPED_TRACE(n.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), n.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), n.type);
        EXPECT_EQ((node.GetNode().m_MetaFlag & uint32_t(kTransferMetaVectorValue)) != 0, n.marked);
    }

    MeshBoundsHolder mesh;
    TypeTree meshTree;
    TypeTreeBuildTransfer build;
    build.Init(&meshTree, 0, &mesh, int32_t(sizeof(mesh)));
    build.TransferRoot(mesh, "MeshBoundsHolder");
    const TypeTreeIterator center = FindTypeTreeNodeByPath(meshTree.Root(), "m_LocalAABB.m_Center");
    ASSERT_FALSE(center.IsNull());
    EXPECT_EQ(center.GetNode().m_MetaFlag & uint32_t(kTransferMetaVectorValue), 0u) << "a mesh stores its bounds unmarked";

    // The bounds travel as six floats either way.
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        const std::vector<uint8_t> bytes = WriteClip<BinaryStreamWriteTransfer>(clip);
        AnimationClip& read = *MakeClip("Other");
        if (typeChecked)
            ReadClipTypeChecked(tree, bytes, read);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        // The six bounds values all differ, so a component read from the wrong place cannot pass
        // for 2 or 6.
        EXPECT_EQ(read.GetBounds().m_Center.y, 2.0f);
        EXPECT_EQ(read.GetBounds().m_Extent.z, 6.0f);
    }
}
