/*
 * Supplies the fixture and the recorders that the clip tests share. Set-up installs message
 * handlers for a test-only user class and a clip hook, which append to one static list, so a test
 * can compare the exact order of what was heard. Objects made through the fixture are kept in
 * m_Objects and destroyed in tear-down.
 */
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"

#include <new>

#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(TestMotionUser, 9174001, false)

namespace
{
void OnModified(Object* receiver, int32_t, MessageData*)
{
    ClipTestHeard().push_back("modify:" + std::to_string(receiver->GetInstanceID()));
}
void OnDeleted(Object* receiver, int32_t, MessageData*)
{
    ClipTestHeard().push_back("delete:" + std::to_string(receiver->GetInstanceID()));
}
// The clip is null when the hook hears of a destroyed clip, which is recorded as 0.
void RecordHook(AnimationClip* clip, AnimationClipStateNode&)
{
    ClipTestHeard().push_back("hook:" + std::to_string(clip != nullptr ? clip->GetInstanceID() : 0));
}
} // namespace

std::vector<std::string>& ClipTestHeard()
{
    static std::vector<std::string> heard;
    return heard;
}

void GiveMuscleClip(AnimationClip& clip, float start, float stop, bool loop, bool human)
{
    StoredMuscleClip stored;
    stored.muscle->m_StartTime = start;
    stored.muscle->m_StopTime = stop;
    stored.muscle->m_LoopTime = loop;
    if (human)
    {
        Clip* blob = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
        stored.muscle->m_Clip = blob;
        AllocateBlobArray(blob->m_ConstantClip.data, 1, stored.blobs);
        blob->m_ConstantClip.data[0] = 0.5f;
        // One constant curve gets one delta entry, and slot 60 then names that curve by its index
        // 0.
        AllocateBlobArray(stored.muscle->m_ValueArrayDelta, 1, stored.blobs);
        stored.muscle->m_IndexArray[60] = 0;
    }
    // Passing through stored bytes gives the clip its own data, so `stored` and its blobs can go
    // on return.
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, clip, 0, nullptr, "AnimationClip");
    ASSERT_NE(clip.GetMuscleClip(), nullptr);
}

void AnimationClipTest::SetUp()
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.RegisterHandler(*TestMotionUser::GetClassTypeRecord(), g_OnDidModifyMotionMessage, &OnModified, nullptr);
    table.RegisterHandler(*TestMotionUser::GetClassTypeRecord(), g_OnDidDeleteMotionMessage, &OnDeleted, nullptr);
    table.Build();
    ClipTestHeard().clear();
    AnimationClip::SetModifiedHook(&RecordHook);
    m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
}

void AnimationClipTest::TearDown()
{
    // The hook goes first so that it hears nothing of the clean-up. Objects go before the object
    // model, and the memory count means something only after both.
    AnimationClip::SetModifiedHook(nullptr);
    DestroyObjectsMadeForTest(m_Objects);
    TearDownObjectModelForTest();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "the test leaked Animation memory";
}

AnimationClip* AnimationClipTest::MakeClip(const char* name)
{
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    clip->SetName(name);
    m_Objects.push_back(clip);
    return clip;
}

TestMotionUser* AnimationClipTest::MakeUserOf(AnimationClip& clip)
{
    TestMotionUser* user = static_cast<TestMotionUser*>(CreateObjectOfType(TestMotionUser::GetClassTypeRecord()));
    clip.AddObjectUser(user->m_Uses);
    m_Objects.push_back(user);
    return user;
}
