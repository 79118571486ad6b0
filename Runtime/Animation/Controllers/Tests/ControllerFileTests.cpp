// Controllers written into whole files by the serialized-file writer (through their own transfers)
// and loaded by the engine's file reader, in the file forms a player meets: the main controller,
// with its clips, strings and a behaviour range, comes back byte for byte and loads.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr uint32_t kSpeed = 0xCEE7D1F2u;
constexpr uint32_t kJump = 0x0781A928u;
struct FileForm
{
    const char* name;
    uint32_t version;
    bool bigEndian;
    bool typeTrees;
};

class ControllerFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        MessageHandlerTable& table = SetUpObjectModelForTest();
        AnimatorController::RegisterMessageHandlers(table);
        table.Build();
    }
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }
    template<class Class>
    Class* Make()
    {
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }
    // `source` through a file of `form`, read into a fresh controller.
    AnimatorController* ThroughFile(AnimatorController& source, const FileForm& form)
    {
        SerializedFileFixture fixture;
        fixture.version = form.version;
        fixture.bigEndian = form.bigEndian;
        fixture.typeTrees = form.typeTrees;
        fixture.AddObject(source, 1);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        AnimatorController* loaded = Make<AnimatorController>();
        loaded->SetName("Locomotion");
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        return loaded;
    }

    std::vector<Object*> m_Objects;
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

TEST_F(ControllerFileTest, TheMainControllerComesBackFromEveryFileFormAndLoads)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    for (int i = 0; i < 3; ++i)
        m_Clips.push_back(Make<AnimationClip>());
    AnimatorController* source = Make<AnimatorController>();
    source->SetName("Locomotion");
    source->SetControllerConstant(&built.Constant(), 0);
    for (AnimationClip* clip : m_Clips)
        source->EditAnimationClips().push_back(clip->GetInstanceID());
    source->EditStringTable()[kSpeed] = "Speed";
    source->EditStringTable()[kJump] = "Jump";
    source->EditBehaviourDescription().ranges.push_back({201, 0, 0, 1});
    source->EditBehaviourDescription().indices.push_back(0);
    source->EditStateMachineBehaviours().push_back(0);
    const std::vector<uint8_t> expected = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    const FileForm forms[] = {
        {"trees", 17, false, true},
        {"no trees", 17, false, false},
        {"big-endian trees", 17, true, true},
        {"version 15", 15, false, true},
    };
    for (const FileForm& form : forms)
    {
        SCOPED_TRACE(form.name);
        LogCapture capture;
        AnimatorController* loaded = ThroughFile(*source, form);
        // The clips are no objects of the file: their references are stored as none and read
        // back as 0. With the source's IDs put back, everything else is the bytes written.
        dynamic_array<int32_t>& clips = loaded->EditAnimationClips();
        ASSERT_EQ(clips.size(), 3u);
        for (size_t i = 0; i < clips.size(); ++i)
        {
            EXPECT_EQ(clips[i], 0) << i;
            clips[i] = m_Clips[i]->GetInstanceID();
        }
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*loaded), expected);
        loaded->ApplyLoadedState(0);
        EXPECT_TRUE(capture.Messages().empty()) << "neither the read nor the load reports";
        const ControllerConstant* constant = loaded->GetControllerConstant(true);
        ASSERT_NE(constant, nullptr);
        ASSERT_EQ(constant->m_LayerCount, 2u);
        EXPECT_EQ(constant->GetLayer(1)->m_StateMachineMotionSetIndex, 1u);
        EXPECT_EQ(constant->GetLayer(1)->m_SyncedLayerAffectsTiming, 1);
        const StateMachineConstant& machine = *constant->GetStateMachine(0);
        EXPECT_EQ(machine.m_StateConstantArray.size(), 3u);
        ASSERT_EQ(machine.m_AnyStateTransitionConstantArray.size(), 1u);
        EXPECT_EQ(machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState, 2u);
        const StateConstant& jump = *machine.m_StateConstantArray[2];
        ASSERT_EQ(jump.m_TransitionConstantArray.size(), 1u);
        EXPECT_EQ(jump.m_TransitionConstantArray[0]->m_DestinationState, 30001u) << "selector 1";
        EXPECT_STREQ(loaded->StringFromID(kSpeed), "Speed");
        EXPECT_EQ(loaded->GetStateMachineBehaviourVectorDescription().ranges.size(), 1u);
        ASSERT_NE(loaded->GetAnimationSetBindings(), nullptr);
        EXPECT_EQ(loaded->GetAnimationClips().size(), 3u);
        loaded->ReleaseBeforeDestroy();
    }
}

TEST_F(ControllerFileTest, SmallControllersKeepTheirStoredFormThroughAFile)
{
    // Each case: what the writer put in the file (the object's bytes), then what the reader made.
    struct Case
    {
        const char* name;
        std::function<void(AnimatorController&)> fill;
        std::function<void(const std::vector<uint8_t>&, AnimatorController&)> check;
    };
    constexpr size_t kBlobAt = 4 + 4; // the empty name (its length alone), then m_ControllerSize
    const Case cases[] = {
        {"the empty asset", [](AnimatorController&) {},
            [](const std::vector<uint8_t>& bytes, AnimatorController& loaded) {
                ASSERT_GE(bytes.size(), kBlobAt + 36);
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kBlobAt, bytes.begin() + kBlobAt + 36), std::vector<uint8_t>(36, 0))
                    << "nine zero counts";
                const ControllerConstant* root = loaded.GetControllerConstant(true);
                ASSERT_NE(root, nullptr);
                EXPECT_EQ(root->m_LayerCount, 0u);
                EXPECT_TRUE(root->m_LayerArray.IsNull());
                EXPECT_EQ(loaded.GetControllerSize(), 0u);
                ASSERT_GE(loaded.GetArena().GetBlockCount(), 1u);
                EXPECT_EQ(loaded.GetArena().GetBlockCapacity(0), ChainedBlobAllocator::kDefaultMinimumBlockSize)
                    << "a stored size of 0 reserves nothing";
            }},
        {"strings by key",
            [](AnimatorController& controller) {
                controller.EditStringTable()[7] = "Walk";
                controller.EditStringTable()[3] = "Run";
            },
            [](const std::vector<uint8_t>& bytes, AnimatorController& loaded) {
                StoredBytes expected(false);
                expected.I32(2).I32(3).Text("Run").I32(7).Text("Walk");
                const size_t at = kBlobAt + 36;
                ASSERT_GE(bytes.size(), at + expected.Bytes().size());
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + expected.Bytes().size()), expected.Bytes());
                EXPECT_STREQ(loaded.StringFromID(3), "Run");
                EXPECT_STREQ(loaded.StringFromID(7), "Walk");
            }},
        {"ranges out of order",
            [](AnimatorController& controller) {
                controller.EditBehaviourDescription().ranges.push_back({9, 0, 0, 1});
                controller.EditBehaviourDescription().ranges.push_back({4, 0, 1, 1});
                controller.EditBehaviourDescription().indices.push_back(0);
                controller.EditBehaviourDescription().indices.push_back(1);
            },
            [](const std::vector<uint8_t>&, AnimatorController& loaded) {
                const auto& ranges = loaded.GetStateMachineBehaviourVectorDescription().ranges;
                ASSERT_EQ(ranges.size(), 2u);
                EXPECT_EQ(ranges[0].stateId, 9u);
                EXPECT_EQ(ranges[1].stateId, 4u);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatorController* source = Make<AnimatorController>();
        c.fill(*source);
        SerializedFileFixture fixture;
        fixture.AddObject(*source, 1);
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), 0);
        AnimatorController* loaded = Make<AnimatorController>();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        c.check(fixture.objects[0].data, *loaded);
    }
}
