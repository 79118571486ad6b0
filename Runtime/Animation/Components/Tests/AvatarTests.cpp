// The Avatar asset: its stored form read back through the engine's transfers (size reservation,
// the path table, a refused blob), the blob replacement and its message, the node array repair,
// the human parameters, and the per-bone queries on a humanoid, a generic and an empty avatar.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Shared by the whole test program, since the message handler is a plain function with no fixture
// to reach. SetUp empties it so that no test sees another's messages.
std::vector<int32_t>& AvatarUsersHeard()
{
    static std::vector<int32_t> heard;
    return heard;
}

// Keeps the receivers in delivery order, with one entry per message, so tests can check both who
// heard and in which order.
void OnModifiedAvatar(Object* receiver, int32_t, MessageData*)
{
    AvatarUsersHeard().push_back(receiver->GetInstanceID());
}

// Gives each test an object model in which TestControllerUser hears avatar changes, and checks at
// the end that no Animation memory is left over. Objects made through Make are destroyed in
// TearDown unless Destroy took them earlier.
class AvatarTest : public testing::Test
{
protected:
    // The handler is registered before Build completes the table. The memory baseline is read
    // last, so what the set-up itself allocated does not count as a leak.
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        table.RegisterHandler(*TestControllerUser::GetClassTypeRecord(), g_OnDidModifyAvatarMessage, &OnModifiedAvatar, nullptr);
        table.Build();
        AvatarUsersHeard().clear();
        m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    }
    // The objects and the model must be gone before the bytes are compared, or their live memory
    // would look like a leak.
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "the test leaked Animation memory";
    }

    // The cast holds because the object is created from the type record of the same Class.
    template<class Class>
    Class* Make()
    {
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }
    // The default name is empty, which the tests that patch stored bytes rely on: a longer name
    // would move every field after it.
    Avatar* MakeAvatar(const char* name = "")
    {
        Avatar* avatar = Make<Avatar>();
        avatar->SetName(name);
        return avatar;
    }
    // Takes the object off the list first, so that TearDown does not destroy it a second time.
    void Destroy(Object* object)
    {
        std::erase(m_Objects, object);
        DestroyObjectInstance(object);
    }
    /// A humanoid avatar filled from the fixture, with a path table of two entries.
    Avatar* MakeHumanoid(const ProceduralHumanoidOptions& options = HumanoidAvatar::ExtraNodes())
    {
        // The fixture ends with this function while the avatar goes on being used, so tests must
        // reach the data through the avatar.
        HumanoidAvatar fixture(options);
        Avatar* avatar = MakeAvatar("Body");
        AvatarPathTable table;
        InsertPathInTOS(table, "Hips");
        InsertPathInTOS(table, "Hips/Spine");
        avatar->SetAsset(*fixture.constant, table);
        return avatar;
    }
    // Writes the avatar and reads the bytes into a new one. The source is left as it is, so a test
    // can damage it, reread it, then change it again.
    Avatar* Reread(Avatar& avatar)
    {
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(avatar);
        Avatar* read = MakeAvatar();
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
        return read;
    }
    // Casts away const to change the live blob directly. This passes by the avatar's own setters,
    // which is how tests plant values such as indices out of range. Only for an avatar that has an
    // asset.
    static AvatarConstant& Edit(Avatar& avatar) { return *const_cast<AvatarConstant*>(avatar.GetAsset()); }
    // Needs a humanoid: the human pointer is followed without a check.
    static Human& EditHuman(Avatar& avatar) { return *Edit(avatar).m_Human.Get(); }

    std::vector<Object*> m_Objects;
    int64_t m_AnimationBytes = 0;
};

// Where the stored form of an avatar named "" puts its fields (the name is one 4-byte length).
constexpr size_t kAvatarSizeAt = 4;

/// The neutral answers every bone query gives without a humanoid.
void ExpectNeutralBoneQueries(const Avatar& avatar)
{
    // Runs one step past both ends, so -1 and the count itself are tested as invalid bones along
    // with every valid one.
    for (int32_t bone = -1; bone <= kHumanExtendedBoneCount; ++bone)
    {
        SCOPED_TRACE(bone);
        EXPECT_EQ(avatar.GetHumanBoneSkeletonIndex(bone), -1);
        EXPECT_EQ(avatar.GetAxisLength(bone), 0.0f);
        const Quaternionf pre = avatar.GetPreRotation(bone);
        const Quaternionf post = avatar.GetPostRotation(bone);
        // The angles are not zero, so a real axis would turn them into a rotation; identity shows
        // that none was used.
        const Quaternionf roll = avatar.GetZYRoll(bone, Vector3f(0.3f, 0.2f, 0.1f));
        const Quaternionf untwisted = avatar.GetZYPostQ(bone, Quaternionf{}, Quaternionf{});
        // Compared exactly, since the neutral answer is the identity itself and not a computed
        // value close to it.
        for (const Quaternionf& q : {pre, post, roll, untwisted})
            EXPECT_TRUE(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f);
        const Vector3f sign = avatar.GetLimitSign(bone);
        EXPECT_TRUE(sign.x == 1.0f && sign.y == 1.0f && sign.z == 1.0f);
        EXPECT_FALSE(avatar.HasCollider(bone));
    }
    EXPECT_EQ(avatar.GetHumanScale(), 1.0f);
    EXPECT_EQ(avatar.GetLeftFeetBottomHeight(), 0.0f);
}
} // namespace

TEST_F(AvatarTest, IsTheCreatableCatalogueClassBelowNamedObjectAndStartsEmpty)
{
    const TypeRecord* record = Avatar::GetClassTypeRecord();
    EXPECT_EQ(record->persistentTypeID, 90);
    EXPECT_STREQ(record->className, "Avatar");
    Avatar* avatar = MakeAvatar();
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(avatar->GetAllocator().GetBlockCount(), 0u);
    ExpectNeutralBoneQueries(*avatar);
    // Neither command has a human to act on. They must return without creating an asset, which the
    // last check confirms.
    avatar->SetParameter(0, 3.0f);
    avatar->SetMuscleMinMax(23, -30.0f, 30.0f);
    avatar->CheckConsistency();
    EXPECT_FALSE(avatar->IsValid()) << "commands on an empty avatar are ignored";
}

TEST_F(AvatarTest, AStoredSizeOfZeroStillGivesADefaultConstantAndALargeOneReservesOnlyWhatIsLeft)
{
    Avatar* empty = MakeAvatar();
    // Even an empty avatar gives a complete stored form, which both cases below patch and read.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*empty);
    EXPECT_FALSE(empty->IsValid()) << "writing an empty avatar does not fill it";
    struct Case
    {
        uint32_t stored;
        size_t firstBlockAtMost;
    };
    // The stored size is only a hint for the first block. Zero falls back to the default block
    // size at most, and 0xFFFFFFF0, almost 4 GiB, is cut down to no more than the stored bytes.
    const Case cases[] = {{0, ChainedBlobAllocator::kDefaultMinimumBlockSize}, {0xFFFFFFF0u, bytes.size()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> stored = bytes;
        // Overwrites the size field just behind the name's length; the rest of the bytes stays
        // valid.
        std::memcpy(stored.data() + kAvatarSizeAt, &c.stored, 4);
        Avatar* read = MakeAvatar();
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        ASSERT_TRUE(read->IsValid());
        EXPECT_FALSE(read->IsHuman());
        EXPECT_EQ(read->GetAsset()->m_RootMotionBoneIndex, -1);
        // The avatar reports the stored number unchanged, even where far less was reserved.
        EXPECT_EQ(read->GetAvatarSize(), c.stored);
        ASSERT_GE(read->GetAllocator().GetBlockCount(), 1u);
        EXPECT_LE(read->GetAllocator().GetBlockCapacity(0), c.firstBlockAtMost);
        Destroy(read);
    }
}

TEST_F(AvatarTest, ThePathTableKeepsTheFirstPathOfARepeatedHashAndInsertAddsOnce)
{
    AvatarPathTable table;
    // The standard CRC-32 check value.
    EXPECT_EQ(InsertPathInTOS(table, "123456789"), 0xCBF43926u);
    // The same path again returns the same hash and leaves the table at one entry.
    EXPECT_EQ(InsertPathInTOS(table, "123456789"), 0xCBF43926u);
    EXPECT_EQ(table.size(), 1u);
    // The CRC-32 of no bytes is 0, so the root takes key 0 like any other entry.
    EXPECT_EQ(InsertPathInTOS(table, ""), 0u) << "the root's empty path";
    EXPECT_EQ(table.size(), 2u);

    Avatar* avatar = MakeAvatar();
    AvatarConstant generic;
    AvatarPathTable paths;
    // These keys are not the hashes of their paths. Small numbers are easy to find and patch in
    // the bytes.
    paths[3] = "Run";
    paths[7] = "Walk";
    avatar->SetAsset(generic, paths);
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*avatar);
    // The table is last: count, then (3, "Run" + 1 pad), then (7, "Walk"). Key 7 becomes 3.
    const size_t seven = bytes.size() - (4 + 4 + 4);
    uint32_t key = 0;
    std::memcpy(&key, bytes.data() + seven, 4);
    // Confirms that the offset really points at the second key: 4 bytes of key, 4 of length and 4
    // of text from the end. If the layout changes, the test stops here and does not patch some
    // other field.
    ASSERT_EQ(key, 7u);
    key = 3;
    std::memcpy(bytes.data() + seven, &key, 4);
    Avatar* read = MakeAvatar();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    // Both stored entries now have key 3. The first one read stays and "Walk" is dropped.
    ASSERT_EQ(read->GetTOS().size(), 1u);
    EXPECT_EQ(read->GetTOS().at(3), "Run");
}

TEST_F(AvatarTest, AHumanoidRoundTripsAndAnswersItsBoneQueriesAsBefore)
{
    Avatar* avatar = MakeHumanoid();
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_GT(avatar->GetAvatarSize(), 0u);
    Avatar* read = Reread(*avatar);
    ASSERT_TRUE(read->IsHuman());
    // The whole table must survive, keys and paths, as the comparison covers both.
    EXPECT_EQ(read->GetTOS(), avatar->GetTOS());
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        SCOPED_TRACE(bone);
        EXPECT_EQ(read->GetHumanBoneSkeletonIndex(bone), avatar->GetHumanBoneSkeletonIndex(bone));
        EXPECT_EQ(read->GetAxisLength(bone), avatar->GetAxisLength(bone));
        // Exact comparison is right here: the stored floats are copied back and both avatars do
        // the same arithmetic on them.
        const Quaternionf a = avatar->GetPreRotation(bone), b = read->GetPreRotation(bone);
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
    }
    const Human& human = *read->GetAsset()->m_Human.Get();
    EXPECT_EQ(read->GetHumanBoneSkeletonIndex(kHumanHips), human.m_HumanBoneIndex[kHumanHips]);
    EXPECT_GE(read->GetHumanBoneSkeletonIndex(kHumanLeftHandBoneBegin), 0) << "the fixture has fingers";
    EXPECT_GT(read->GetAxisLength(kHumanLeftUpperLeg), 0.0f);
    // The height of the foot's bottom is the axis length of the left foot bone.
    EXPECT_EQ(read->GetLeftFeetBottomHeight(), read->GetAxisLength(kHumanLeftFoot));
}

TEST_F(AvatarTest, SetAssetTellsEveryUserAndMayBeGivenTheAvatarsOwnBlob)
{
    Avatar* avatar = MakeHumanoid();
    TestControllerUser* first = Make<TestControllerUser>();
    TestControllerUser* second = Make<TestControllerUser>();
    first->m_ControllerLink.LinkTo(avatar->GetUsers());
    second->m_ControllerLink.LinkTo(avatar->GetUsers());
    const uint32_t size = avatar->GetAvatarSize();
    // A copy, not a reference: the next call replaces the table, and the old contents are needed
    // for the comparison.
    const AvatarPathTable table = avatar->GetTOS();
    // Both arguments refer to data the avatar owns and is about to replace, so SetAsset must not
    // release the old blob before it has finished with them.
    avatar->SetAsset(*avatar->GetAsset(), avatar->GetTOS());
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_EQ(avatar->GetAvatarSize(), size);
    EXPECT_EQ(avatar->GetTOS(), table);
    // The user linked last hears first.
    EXPECT_EQ(AvatarUsersHeard(), (std::vector<int32_t>{second->GetInstanceID(), first->GetInstanceID()}));
    AvatarUsersHeard().clear();
    // Each of the two users gets one message for a load, the same as for a new asset.
    avatar->ApplyLoadedState(0);
    EXPECT_EQ(AvatarUsersHeard().size(), 2u);
    AvatarUsersHeard().clear();
    avatar->SetParameter(Avatar::kLegStretch, 0.2f);
    avatar->SetMuscleMinMax(23, -30.0f, 30.0f);
    EXPECT_TRUE(AvatarUsersHeard().empty()) << "edits in place send nothing";
    // The users outlive the avatar here. Each hears the release once, and their links are cleared,
    // so TearDown can destroy them later without reaching into the dead avatar.
    Destroy(avatar);
    EXPECT_EQ(AvatarUsersHeard().size(), 2u) << "the avatar's release is heard";
    EXPECT_EQ(first->m_ControllerLink.GetList(), nullptr);
}

TEST_F(AvatarTest, SetParameterWritesOneOfTheSevenHumanParametersAndIgnoresAnyOtherIndex)
{
    Avatar* avatar = MakeHumanoid();
    const Human& human = *avatar->GetAsset()->m_Human.Get();
    // The order is the parameter index: 0 is the arm twist, 5 the leg stretch and 6 the feet
    // spacing.
    const float* fields[] = {&human.m_ArmTwist, &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
        &human.m_ArmStretch, &human.m_LegStretch, &human.m_FeetSpacing};
    // Includes -1 and the count, the nearest invalid index on each side; for these, all seven
    // fields must keep their values.
    for (int32_t parameter = -1; parameter <= Avatar::kParameterCount; ++parameter)
    {
        SCOPED_TRACE(parameter);
        float before[7];
        for (int i = 0; i < 7; ++i)
            before[i] = *fields[i];
        // Each index writes a different number, 2.125 for index 2 for example, so a value that
        // lands in the wrong field is noticed.
        avatar->SetParameter(parameter, 0.125f + float(parameter));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(*fields[i], i == parameter ? 0.125f + float(parameter) : before[i]) << i;
    }
}

TEST_F(AvatarTest, CheckConsistencyRebuildsAHumanNodeArrayOfTheWrongLengthOnly)
{
    Avatar* avatar = MakeHumanoid();
    AvatarConstant& constant = Edit(*avatar);
    const uint32_t humanNodes = constant.m_Human.Get()->m_Skeleton.Get()->m_Count;
    ASSERT_EQ(constant.m_HumanSkeletonIndexArray.m_Count, humanNodes);
    // Copied out, because the array is edited in place below and the rebuilt one must equal the
    // original.
    std::vector<int32_t> expected(constant.m_HumanSkeletonIndexArray.begin(), constant.m_HumanSkeletonIndexArray.end());
    // The human skeleton's first node is not node 0 of the avatar skeleton, so a correct rebuild
    // cannot be a plain 0, 1, 2 count.
    ASSERT_EQ(expected[0], HumanoidAvatar::kFirstRigNode);

    // Stale contents of the right length stay as they are.
    constant.m_HumanSkeletonIndexArray[0] = -1;
    // Only the length is judged. The wrong -1 stays, which also means a later edit of the contents
    // is not repaired by this call.
    avatar->CheckConsistency();
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[0], -1);

    // A short array is rebuilt by node ID.
    constant.m_HumanSkeletonIndexArray.m_Count = 1;
    avatar->CheckConsistency();
    ASSERT_EQ(constant.m_HumanSkeletonIndexArray.m_Count, humanNodes);
    EXPECT_EQ(std::vector<int32_t>(constant.m_HumanSkeletonIndexArray.begin(), constant.m_HumanSkeletonIndexArray.end()), expected);

    // Without an avatar skeleton every node maps to none.
    constant.m_AvatarSkeleton.Set(nullptr);
    // The length has to be wrong as well, or the check would leave the old mapping in place.
    constant.m_HumanSkeletonIndexArray.m_Count = 0;
    avatar->CheckConsistency();
    ASSERT_EQ(constant.m_HumanSkeletonIndexArray.m_Count, humanNodes);
    for (int32_t node : constant.m_HumanSkeletonIndexArray)
        EXPECT_EQ(node, -1);
}

TEST_F(AvatarTest, AGenericAvatarIsValidButNotHumanAndAnswersNeutralValues)
{
    Avatar* avatar = MakeAvatar();
    // Holds the skeleton that generic points to. It must live until the second SetAsset below,
    // which passes the same skeleton again.
    ChainedBlobAllocator scratch(kMemAnimation);
    Skeleton* skeleton = CreateSkeleton(2, 0, scratch);
    // Makes node 1 a child of node 0.
    skeleton->m_Node.Get()[1].m_ParentId = 0;
    AvatarConstant generic;
    generic.m_AvatarSkeleton.Set(skeleton);
    // An index other than -1 is what gives this avatar root motion, although it has no human.
    generic.m_RootMotionBoneIndex = 1;
    avatar->SetAsset(generic, AvatarPathTable());
    EXPECT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_TRUE(avatar->HasRootMotion());
    ExpectNeutralBoneQueries(*avatar);
    avatar->SetParameter(0, 1.0f);
    avatar->CheckConsistency();
    // With no human there are no human nodes to map, so the consistency check leaves the array
    // empty.
    EXPECT_EQ(avatar->GetAsset()->m_HumanSkeletonIndexArray.m_Count, 0u);

    // A human whose skeleton has no node is no humanoid either.
    Human human;
    Skeleton none;
    // A human pointer alone does not make an avatar human: its skeleton must also have nodes. Both
    // objects live on the stack, so they are only lent to SetAsset.
    human.m_Skeleton.Set(&none);
    generic.m_Human.Set(&human);
    avatar->SetAsset(generic, AvatarPathTable());
    EXPECT_FALSE(avatar->IsHuman());
    ExpectNeutralBoneQueries(*avatar);
}

TEST_F(AvatarTest, AFingerQueryNeedsItsOwnSidesHand)
{
    Avatar* avatar = MakeHumanoid();
    // Removes one hand only, so the right hand's answer below shows that the sides are looked up
    // separately.
    EditHuman(*avatar).m_LeftHand.Set(nullptr);
    for (int32_t bone = kHumanLeftHandBoneBegin; bone < kHumanRightHandBoneBegin; ++bone)
        EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(bone), -1) << bone;
    EXPECT_GE(avatar->GetHumanBoneSkeletonIndex(kHumanRightHandBoneBegin), 0);
    // The right hand's fingers end at this count, so it is already outside the range.
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(kHumanExtendedBoneCount), -1);
}

TEST_F(AvatarTest, StoredIndicesOutOfRangeAnswerNoneAtQueryTime)
{
    Avatar* avatar = MakeHumanoid();
    Human& human = EditHuman(*avatar);
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    // Read before the damage, as the expected answer for the bone whose node stays valid.
    const int32_t spine = human.m_HumanBoneIndex[kHumanSpine];
    // The node count is the first index past the end, the smallest value that must be refused.
    human.m_HumanBoneIndex[kHumanLeftUpperLeg] = int32_t(skeleton.m_Count);
    human.m_RightHand.Get()->m_HandBoneIndex[0] = 1 << 30;
    human.m_ColliderIndex[kHumanHead] = int32_t(human.m_ColliderCount) + 4;
    // Here the node is valid and its axes index is not, so the two have to be checked apart: the
    // bone is still found, but its axis length falls back to 0.
    const_cast<SkeletonNode&>(skeleton.m_Node.Get()[spine]).m_AxesId = int32_t(skeleton.m_AxesCount);
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(kHumanLeftUpperLeg), -1);
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(kHumanRightHandBoneBegin), -1);
    EXPECT_FALSE(avatar->HasCollider(kHumanHead));
    EXPECT_EQ(avatar->GetHumanBoneSkeletonIndex(kHumanSpine), spine) << "the node itself is in range";
    EXPECT_EQ(avatar->GetAxisLength(kHumanSpine), 0.0f) << "its axes are not";
    // No result is compared; the call has to come back despite the damaged indices.
    avatar->SetMuscleMinMax(0, -10.0f, 10.0f);
}

TEST_F(AvatarTest, AReadBlobWithAnIndexOutOfRangeLeavesTheAvatarEmpty)
{
    Avatar* avatar = MakeHumanoid();
    Edit(*avatar).m_RootMotionBoneIndex = 100000;
    // Must exist before the reread, which is when the message is logged.
    LogCapture log;
    Avatar* read = Reread(*avatar);
    EXPECT_FALSE(read->IsValid());
    // The refused blob's memory is given back at once, not kept until the avatar is destroyed.
    EXPECT_EQ(read->GetAllocator().GetBlockCount(), 0u);
    // The message names the avatar as 'Body'. That name came from the stored bytes, since Reread
    // makes its target without one.
    EXPECT_TRUE(log.Contains("Animation data 'Body' is invalid: m_RootMotionBoneIndex[0] = 100000 is out of range"))
        << testing::PrintToString(log.Messages());

    // A bad human part only drops the human: the avatar plays as a generic one.
    Edit(*avatar).m_RootMotionBoneIndex = -1;
    // The root index had to be put back to -1 first, or the whole blob would be refused again and
    // hide this case.
    EditHuman(*avatar).m_HumanBoneIndex[kHumanHead] = 1 << 20;
    Avatar* generic = Reread(*avatar);
    EXPECT_TRUE(generic->IsValid());
    EXPECT_FALSE(generic->IsHuman());
}

TEST_F(AvatarTest, SetMuscleMinMaxChangesTheOneAxisItsMuscleMovesInRadians)
{
    Avatar* avatar = MakeHumanoid();
    const int32_t node = avatar->GetHumanBoneSkeletonIndex(kHumanLeftUpperLeg);
    const Skeleton& skeleton = *avatar->GetAsset()->m_Human.Get()->m_Skeleton.Get();
    // A reference into the live blob, so later reads see the edits, while the limit below is a
    // copy that keeps the old values.
    const SkeletonAxes& axes = skeleton.m_AxesArray.Get()[skeleton.m_Node.Get()[node].m_AxesId];
    const SkeletonLimit before = axes.m_Limit;
    // Muscle 23 twists the left upper leg: its x axis.
    avatar->SetMuscleMinMax(23, -30.0f, 30.0f);
    // Degrees go in and radians are stored: 30 * pi / 180 = 0.5235988.
    EXPECT_FLOAT_EQ(axes.m_Limit.m_Min.x, -0.5235988f);
    EXPECT_FLOAT_EQ(axes.m_Limit.m_Max.x, 0.5235988f);
    // The other two axes keep their limits, both minimum and maximum.
    EXPECT_EQ(axes.m_Limit.m_Min.y, before.m_Min.y);
    EXPECT_EQ(axes.m_Limit.m_Min.z, before.m_Min.z);
    EXPECT_EQ(axes.m_Limit.m_Max.y, before.m_Max.y);
    EXPECT_EQ(axes.m_Limit.m_Max.z, before.m_Max.z);
    // Muscle 21 bends it about z.
    avatar->SetMuscleMinMax(21, -10.0f, 20.0f);
    EXPECT_FLOAT_EQ(axes.m_Limit.m_Max.z, 20.0f * 0.017453292f);
    // The x limit set through muscle 23 is still there, so one muscle does not disturb another on
    // the same bone.
    EXPECT_FLOAT_EQ(axes.m_Limit.m_Max.x, 0.5235988f);
    // Both numbers lie outside the muscles, and the calls only have to return.
    for (int32_t muscle : {-1, 95})
        avatar->SetMuscleMinMax(muscle, -1.0f, 1.0f);
}

TEST_F(AvatarTest, ZYRollAndZYPostQFollowTheBonesAxes)
{
    Avatar* avatar = MakeHumanoid();
    // Zero angles give the identity, up to rounding.
    const Quaternionf identity = avatar->GetZYRoll(kHumanLeftUpperArm, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(identity.w, 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(identity.x) + std::fabs(identity.y) + std::fabs(identity.z), 0.0f, 1e-6f);

    // A pure twist of the axes' x is only a rotation about x.
    const Quaternionf twist = avatar->GetZYRoll(kHumanLeftUpperArm, Vector3f(0.5f, 0.0f, 0.0f));
    EXPECT_GT(std::fabs(twist.x), 0.1f);
    EXPECT_NEAR(twist.y, 0.0f, 1e-6f);
    EXPECT_NEAR(twist.z, 0.0f, 1e-6f);

    // The post-Q form drops the twist: a bone rotated by twist alone comes back to its rest
    // frame, and a swing without twist comes back unchanged.
    const Quaternionf pre = avatar->GetPreRotation(kHumanLeftUpperArm);
    const Quaternionf post = avatar->GetPostRotation(kHumanLeftUpperArm);
    // Any parent other than the identity will do: it makes the function take the parent's rotation
    // into account. The values are only roughly of unit length, hence the normalization.
    const BlobFloat4 p{0.1f, 0.2f, -0.1f, 0.97f};
    const BlobFloat4 parent = QuaternionNormalize(p);
    // Builds a global rotation from one in the axes' frame as parent * pre * r * conjugate(post),
    // so a test can choose r and know which twist and swing the bone holds.
    auto Local = [&](const Quaternionf& r) {
        const BlobFloat4 local = QuaternionNormalize(QuaternionMultiply(QuaternionMultiply(BlobFloat4{pre.x, pre.y, pre.z, pre.w},
                                                                            BlobFloat4{r.x, r.y, r.z, r.w}),
            QuaternionConjugate(BlobFloat4{post.x, post.y, post.z, post.w})));
        const BlobFloat4 global = QuaternionNormalize(QuaternionMultiply(parent, local));
        return Quaternionf(global.x, global.y, global.z, global.w);
    };
    const Quaternionf parentQ(parent.x, parent.y, parent.z, parent.w);
    // With r as the identity this is the bone's rest frame under the given parent.
    const Quaternionf rest = Local(Quaternionf{});
    const Quaternionf untwisted = avatar->GetZYPostQ(kHumanLeftUpperArm, parentQ, Local(twist));
    // The x angle is 0, so this rotation has a swing and no twist to drop.
    const Quaternionf swing = Local(avatar->GetZYRoll(kHumanLeftUpperArm, Vector3f(0.0f, 0.3f, -0.2f)));
    const Quaternionf kept = avatar->GetZYPostQ(kHumanLeftUpperArm, parentQ, swing);
    // The quaternions q and -q are the same rotation, so the absolute dot product is compared with
    // 1 and not the components with each other.
    auto Same = [](const Quaternionf& a, const Quaternionf& b) {
        return std::fabs(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) - 1.0f) < 1e-5f;
    };
    EXPECT_TRUE(Same(untwisted, rest));
    EXPECT_TRUE(Same(kept, swing));
}
