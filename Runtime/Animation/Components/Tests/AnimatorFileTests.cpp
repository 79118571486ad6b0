// The Animator's stored form: its packed binary layout after the behaviour's fields, and files of
// older versions, whose physics flag decides the update mode, or newer ones lacking a field.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// The behaviour's part: m_GameObject (file ID, path ID), m_Enabled, aligned to 4.
constexpr size_t kBehaviourBytes = 4 + 8 + 4;

// An Animator of a stored version, with or without its physics flag and update mode.
struct StoredAnimator
{
    // The defaults describe a version 3 file with an update mode and no physics flag; each test
    // changes only what its case needs.
    int32_t version = 3;
    bool withAnimatePhysics = false;
    bool animatePhysics = false;
    bool withUpdateMode = true;
    int32_t updateMode = 0;
    int32_t cullingMode = 0;

    // Gives the written type tree the name of the real class, so the data can be read into an
    // Animator.
    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fixed values that the tests look for after reading: root motion must come back true and
        // the hierarchy flag false. No object references are written at all.
        uint8_t enabled = 1;
        bool applyRootMotion = true, linearVelocityBlending = false, hierarchy = false, constantSampling = false;
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(cullingMode, "m_CullingMode");
        // A field skipped here is missing from the type tree as well as from the bytes, so the
        // reader meets a file that really lacks it, not one holding a zero.
        if (withUpdateMode)
            transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        transfer.Align();
        // When present, the flag shares its four-byte group with the two booleans after it: three
        // bytes, then one of padding from the Align.
        if (withAnimatePhysics)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Transfer(hierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(constantSampling, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

class AnimatorFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        // The object model is set up after the file fixture and taken down before it.
        SetUpObjectModelForTest().Build();
    }
    void TearDown() override
    {
        // The Animators must be gone before the object model they were created in is taken down.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }

    Animator& Make()
    {
        Animator* animator = static_cast<Animator*>(CreateObjectOfType(Animator::GetClassTypeRecord()));
        // Recorded at once, so TearDown destroys it however the test ends. The vector holds
        // pointers, so references returned earlier stay valid when it grows.
        m_Objects.push_back(animator);
        animator->Reset();
        return *animator;
    }

    // Reads `stored` into `into` through the type-checked path of a serialized file.
    void Read(StoredAnimator& stored, Animator& into)
    {
        StoredObject form = StoreObject(stored);
        SerializedFileFixture fixture;
        fixture.AddStoredObject(Animator::GetClassTypeRecord()->persistentTypeID, form.tree, form.bytes, 1);
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), 0);
        // Starts false, so the check below passes only if the reader reports that it took the
        // type-checked path.
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, into);
        EXPECT_TRUE(typeChecked);
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AnimatorFileTest, TheBinaryFormIsFortyBytesAfterTheBehaviourWithTheHierarchyFlagFirstOfTheLastPair)
{
    Animator& animator = Make();
    // The two modes get different values, 2 and 1, so that swapping them would be noticed.
    animator.SetCullingMode(2);
    animator.SetUpdateMode(1);
    animator.SetApplyRootMotion(true);
    animator.SetHasTransformHierarchy(false);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(animator);
    // 16 bytes of behaviour and 40 of its own make 56. The own part is two references of 12 bytes,
    // two modes of 4, and two flag groups of 4: 24 + 8 + 8.
    ASSERT_EQ(stored.size(), kBehaviourBytes + 40);
    const uint8_t* own = stored.data() + kBehaviourBytes;
    int32_t modes[2];
    // Copied out because a byte buffer gives no promise of int32_t alignment.
    std::memcpy(modes, own + 24, sizeof(modes));
    EXPECT_EQ(modes[0], 2) << "culling mode after the two references";
    EXPECT_EQ(modes[1], 1);
    // Root motion is at offset 32, blending at 33, the hierarchy flag at 36 and constant sampling
    // at 37; the remaining bytes are padding and must be zero. The sampling flag is 1 without
    // being set here, so it comes from Reset.
    const uint8_t flags[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(own + 32, flags, sizeof(flags)), 0)
        << "root motion, velocity blending, padding, then the hierarchy flag before constant sampling";

    Animator& read = Make();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
    EXPECT_FALSE(result.outOfRange);
    // Writing the copy again compares every stored byte, including fields that have no getter
    // check below.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), stored);
    EXPECT_EQ(read.GetCullingMode(), 2);
    EXPECT_EQ(read.GetUpdateMode(), 1);
    EXPECT_FALSE(read.GetHasTransformHierarchy());
    EXPECT_TRUE(read.GetAllowConstantClipSamplingOptimization());
}

TEST_F(AnimatorFileTest, AFileOfVersionTwoReadsThePhysicsFlagAsUpdateMode)
{
    for (bool animatePhysics : {true, false})
    {
        StoredAnimator stored;
        stored.version = 2;
        stored.withAnimatePhysics = true;
        stored.animatePhysics = animatePhysics;
        // With no mode in the data, the result can come only from the flag: set gives 1, clear
        // gives 0.
        stored.withUpdateMode = false;
        Animator& animator = Make();
        Read(stored, animator);
        EXPECT_EQ(animator.GetUpdateMode(), animatePhysics ? 1 : 0);
        EXPECT_TRUE(animator.GetApplyRootMotion());
    }
}

TEST_F(AnimatorFileTest, OldDataTakesItsUpdateModeFromThePhysicsFlagAndNewDataWithoutTheModeKeepsIt)
{
    // Each row is a stored form, the mode the Animator had before the read and the mode expected
    // after it. Below version 3 the flag decides, and a missing flag counts as clear: the third
    // row goes from 2 to 0. In version 3 the flag is ignored: the last row has it set and stays at
    // 0.
    const struct
    {
        int32_t version;
        bool withAnimatePhysics;
        bool animatePhysics;
        bool withUpdateMode;
        int32_t storedMode;
        int32_t modeBefore;
        int32_t modeAfter;
    } cases[] = {
        {2, true, true, false, 0, 0, 1},
        {2, true, false, false, 0, 2, 0},
        {2, false, false, false, 0, 2, 0},
        // An update mode stored beside the old flag is overruled by it.
        {2, true, false, true, 2, 0, 0},
        {1, true, true, true, 2, 0, 1},
        {3, false, false, true, 2, 0, 2},
        // Version 3 without the field: the mode the Animator had.
        {3, false, false, false, 0, 2, 2},
        {3, true, true, false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        StoredAnimator stored;
        stored.version = c.version;
        stored.withAnimatePhysics = c.withAnimatePhysics;
        stored.animatePhysics = c.animatePhysics;
        stored.withUpdateMode = c.withUpdateMode;
        stored.updateMode = c.storedMode;
        // The same in every row, to show that the neighbouring field is read correctly whatever
        // happens to the update mode.
        stored.cullingMode = 1;
        Animator& animator = Make();
        // Set before the read, so that a mode the transfer keeps can be told from one it writes.
        animator.SetUpdateMode(c.modeBefore);
        // Straight through the type-checked reader: a file's read resets the object first, this
        // shows what the transfer itself keeps.
        StoredObject form = StoreObject(stored);
        // A missing field is not an error: even the rows without a mode must read without running
        // out of range.
        EXPECT_FALSE(ReadTypeChecked(form.tree, form.bytes, animator, 0, nullptr, "Animator").outOfRange);
        EXPECT_EQ(animator.GetUpdateMode(), c.modeAfter)
            << "version " << c.version << " physics " << c.withAnimatePhysics << "/" << c.animatePhysics << " mode "
            << c.withUpdateMode << "/" << c.storedMode;
        EXPECT_EQ(animator.GetCullingMode(), 1);
        EXPECT_TRUE(animator.GetApplyRootMotion());
        EXPECT_FALSE(animator.GetHasTransformHierarchy());
    }
}

// Both modes are stored as plain integers: a value outside the known ones is read as it stands
// (what it does at run time is the Animator tests' concern), with no range error, and written back
// unchanged.
TEST_F(AnimatorFileTest, ModesOutsideTheirRangesAreReadAsStoredAndWrittenBackUnchanged)
{
    // Just past the modes used elsewhere here, further out, negative, and both ends of int32_t, so
    // clamping, narrowing or a lost sign would show.
    const int32_t values[] = {3, 7, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (const int32_t value : values)
    {
        SCOPED_TRACE(testing::Message() << "stored " << value);
        StoredAnimator stored;
        stored.updateMode = value;
        stored.cullingMode = value;
        Animator& animator = Make();
        Read(stored, animator);
        EXPECT_EQ(animator.GetUpdateMode(), value);
        EXPECT_EQ(animator.GetCullingMode(), value);

        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(animator);
        // Checked before the copy below, which takes bytes 40 to 47 of the 56. An odd value does
        // not change the size, as both modes are stored at full width.
        ASSERT_EQ(bytes.size(), kBehaviourBytes + 40);
        int32_t modes[2];
        std::memcpy(modes, bytes.data() + kBehaviourBytes + 24, sizeof(modes));
        EXPECT_EQ(modes[0], value);
        EXPECT_EQ(modes[1], value);
    }
}
