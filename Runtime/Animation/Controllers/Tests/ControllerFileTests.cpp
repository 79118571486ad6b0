// Controllers written into whole files by the serialized-file writer (through their own transfers)
// and loaded by the engine's file reader, in the file forms a player meets: the main controller,
// with its clips, strings and a behaviour range, comes back byte for byte and loads; small
// controllers keep their exact stored bytes; files of older and shorter layouts, under their own
// type trees, read the new records' defaults and bring old data up to date.
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/ControllerConstantTransfer.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Each test builds a controller, has SerializedFileFixture make a file of it, opens that file and
// reads the one object into a fresh AnimatorController. The first two tests write real
// AnimatorController objects and check both the stored bytes and what the read made of them. The
// last test writes small stand-alone structs whose type and field names match the engine's
// records, so the reader meets a tree that differs from its own classes. The ThroughFile overloads
// hold the shared write, open and read steps. Objects come from Make and live until TearDown,
// while hand-built constants live in arenas local to a test.
constexpr uint32_t kSpeed = 0xCEE7D1F2u;
constexpr uint32_t kJump = 0x0781A928u;
struct FileForm
{
    // Shown by SCOPED_TRACE, so a failed check names the form it failed in.
    const char* name;
    uint32_t version;
    bool bigEndian;
    bool typeTrees;
};

// Keeps the object model up around each test and owns the objects made in it. A test gets its
// controllers and clips from Make and never deletes them.
class ControllerFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        MessageHandlerTable& table = SetUpObjectModelForTest();
        // The controller's handlers have to be in the table before Build is called on it.
        AnimatorController::RegisterMessageHandlers(table);
        table.Build();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the objects are destroyed while the object model they belong to is
        // still up, and only then do the model and the file fixture go.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }
    template<class Class>
    Class* Make()
    {
        // The cast holds because the object is created from the type record of the same Class.
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        // Listed at once, so that TearDown destroys the object even when a later ASSERT ends the
        // test early.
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
        // The object is stored under 1, the number that ReadObject is given below.
        fixture.AddObject(source, 1);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        AnimatorController* loaded = Make<AnimatorController>();
        loaded->SetName("Locomotion");
        // Received but not checked here. The overload for stored objects is the one that insists
        // on the type-checked path.
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        return loaded;
    }
    // An object of another layout, stored under its own tree, read into a fresh controller
    // through the type-checked path.
    AnimatorController* ThroughFile(const StoredObject& stored)
    {
        SerializedFileFixture fixture;
        // The bytes go in under the controller's own type ID but with the foreign tree, so the
        // reader creates no other class and has to match the fields it finds against those of
        // AnimatorController.
        fixture.AddStoredObject(AnimatorController::GetClassTypeRecord()->persistentTypeID, stored.tree, stored.bytes, 1);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        AnimatorController* loaded = Make<AnimatorController>();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        // Without this a case could pass although its foreign tree was never compared with the
        // current layout.
        EXPECT_TRUE(typeChecked);
        return loaded;
    }

    // Everything Make returned, in order of creation; TearDown hands the list to
    // DestroyObjectsMadeForTest.
    std::vector<Object*> m_Objects;
    // The clips of the main controller, kept for their instance IDs. They are in m_Objects too,
    // which is what gets them destroyed.
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

TEST_F(ControllerFileTest, TheMainControllerComesBackFromEveryFileFormAndLoads)
{
    // Declared before the built controller, so the memory the constants are built in is released
    // after it.
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    for (int i = 0; i < 3; ++i)
        m_Clips.push_back(Make<AnimationClip>());
    AnimatorController* source = Make<AnimatorController>();
    source->SetName("Locomotion");
    source->SetControllerConstant(&built.Constant(), 0);
    // The order matters: the loop over the loaded clips puts the IDs back by index.
    for (AnimationClip* clip : m_Clips)
        source->EditAnimationClips().push_back(clip->GetInstanceID());
    source->EditStringTable()[kSpeed] = "Speed";
    source->EditStringTable()[kJump] = "Jump";
    // The first value is the stateId the range belongs to.
    source->EditBehaviourDescription().ranges.push_back({201, 0, 0, 1});
    source->EditBehaviourDescription().indices.push_back(0);
    // A behaviour reference of 0 is written and read as 0, so unlike the clips it needs no repair
    // before the bytes are compared.
    source->EditStateMachineBehaviours().push_back(0);
    // Taken directly from the source, outside any file, so the clips' real instance IDs are in
    // these bytes. That is why the IDs must be put back into the loaded controller before it is
    // compared.
    const std::vector<uint8_t> expected = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    // One set of expected bytes serves all four forms. The loaded controller is written again by
    // the same transfer as the source, so the byte order, version and type trees of the file do
    // not enter the comparison.
    const FileForm forms[] = {
        {"trees", 17, false, true},
        {"no trees", 17, false, false},
        {"big-endian trees", 17, true, true},
        {"version 15", 15, false, true},
    };
    for (const FileForm& form : forms)
    {
        SCOPED_TRACE(form.name);
        // Made before the read and anew for each form, so it catches what the read itself reports
        // and carries nothing over from the form before.
        LogCapture capture;
        AnimatorController* loaded = ThroughFile(*source, form);
        // The clips are no objects of the file: their references are stored as none and read
        // back as 0. With the source's IDs put back, everything else is the bytes written.
        dynamic_array<int32_t>& clips = loaded->EditAnimationClips();
        // Must stop the test on failure, because the loop below uses the same index into m_Clips,
        // which holds three.
        ASSERT_EQ(clips.size(), 3u);
        for (size_t i = 0; i < clips.size(); ++i)
        {
            EXPECT_EQ(clips[i], 0) << i;
            // Writes through the reference into the loaded controller, so both the byte comparison
            // and ApplyLoadedState see the real clips.
            clips[i] = m_Clips[i]->GetInstanceID();
        }
        // Compared before ApplyLoadedState, so the bytes show the result of the read alone.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*loaded), expected);
        // Runs after the clip IDs are back in place, so the load works with three existing clips
        // instead of three empty references.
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
        // A plain index into m_StateConstantArray: 2 is the last of the three states, the one
        // examined next.
        EXPECT_EQ(machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState, 2u);
        const StateConstant& jump = *machine.m_StateConstantArray[2];
        ASSERT_EQ(jump.m_TransitionConstantArray.size(), 1u);
        // Codes from kSelectorStateBase (30000) upwards name selectors and not states, so 30001 -
        // 30000 gives selector 1, although the machine has only three states.
        EXPECT_EQ(jump.m_TransitionConstantArray[0]->m_DestinationState, 30001u) << "selector 1";
        EXPECT_STREQ(loaded->StringFromID(kSpeed), "Speed");
        EXPECT_EQ(loaded->GetStateMachineBehaviourVectorDescription().ranges.size(), 1u);
        ASSERT_NE(loaded->GetAnimationSetBindings(), nullptr);
        EXPECT_EQ(loaded->GetAnimationClips().size(), 3u);
        // Called at the end of each pass; the object itself stays in m_Objects and is destroyed in
        // TearDown.
        loaded->ReleaseBeforeDestroy();
    }
}

// Runs a table of cases through the same steps: fill a fresh controller, write it, change the
// bytes if the case asks for it, open the file, read it, then check the bytes and the loaded
// object together. No case calls ApplyLoadedState, so the checks see only what the read made.
TEST_F(ControllerFileTest, SmallControllersKeepTheirStoredFormThroughAFile)
{
    // Each case: what the writer put in the file (the object's bytes), then what the reader made.
    struct Case
    {
        const char* name;
        // Sets up the source. Anything it allocates for a constant must come from the arena or the
        // built list below, since the source is written only after this function has returned.
        std::function<void(AnimatorController&)> fill;
        // Receives the object's bytes as they went into the file, after any damage, and the
        // controller read from them.
        std::function<void(const std::vector<uint8_t>&, AnimatorController&)> check;
        // Changes the written bytes before the file is made: stored data the writer cannot make.
        std::function<void(std::vector<uint8_t>&)> damage = nullptr;
    };
    // The offset is 8 and holds only while the source is unnamed: the characters of a name would
    // push the blob further back. No case sets a name.
    constexpr size_t kBlobAt = 4 + 4; // the empty name (its length alone), then m_ControllerSize
    // Returns an empty vector when the object is too short, so the comparison fails with a message
    // instead of reading past the end.
    auto blobBytes = [](const std::vector<uint8_t>& bytes, size_t size) {
        return bytes.size() < kBlobAt + size ? std::vector<uint8_t>()
                                             : std::vector<uint8_t>(bytes.begin() + kBlobAt, bytes.begin() + kBlobAt + size);
    };
    // The sources' blobs, made by hand or by the builder, live here until the test ends.
    ChainedBlobAllocator arena(kMemAnimation);
    // Held by pointer so that a BuiltController keeps its address when the list grows, since
    // controllers are given the address of its constant.
    std::vector<std::unique_ptr<BuiltController>> built;
    const Case cases[] = {
        {"the empty asset", [](AnimatorController&) {},
            [](const std::vector<uint8_t>& bytes, AnimatorController& loaded) {
                // The nine counts of 4 bytes make 36: layers, state machines, the parameter
                // layout, then six for the default values, from the positions to the bools. The
                // string cases rely on the same 36 to find what follows the blob.
                ASSERT_GE(bytes.size(), kBlobAt + 36);
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kBlobAt, bytes.begin() + kBlobAt + 36), std::vector<uint8_t>(36, 0))
                    << "nine zero counts";
                const ControllerConstant* root = loaded.GetControllerConstant(true);
                ASSERT_NE(root, nullptr);
                EXPECT_EQ(root->m_LayerCount, 0u);
                EXPECT_TRUE(root->m_LayerArray.IsNull());
                EXPECT_TRUE(root->m_StateMachineArray.IsNull());
                // The stored form always holds the layout and the defaults: a read makes both.
                ASSERT_FALSE(root->m_Values.IsNull());
                // The layout exists but its array pointer is null, because a count of 0 leads to
                // no allocation.
                EXPECT_TRUE(root->m_Values->m_ValueArray.m_Data.IsNull());
                ASSERT_FALSE(root->m_DefaultValues.IsNull());
                EXPECT_EQ(root->m_DefaultValues->m_Bools.m_Count, 0u);
                EXPECT_EQ(loaded.GetControllerSize(), 0u);
                // Block 0 is looked at next, so there has to be one.
                ASSERT_GE(loaded.GetArena().GetBlockCount(), 1u);
                EXPECT_EQ(loaded.GetArena().GetBlockCapacity(0), ChainedBlobAllocator::kDefaultMinimumBlockSize)
                    << "a stored size of 0 reserves nothing";
            }},
        {"a layer without a mask, a position and three bools",
            [&](AnimatorController& controller) {
                // The records are constructed in place in arena memory and never deleted one by
                // one; the arena gives the memory back when the test ends.
                ControllerConstant* root = new (arena.Allocate(sizeof(ControllerConstant), 8)) ControllerConstant();
                LayerConstant* layer = new (arena.Allocate(sizeof(LayerConstant), 8)) LayerConstant();
                // There is no state machine 4 in this controller. The index is only carried
                // through the file and compared, so it need not lead anywhere.
                layer->m_StateMachineIndex = 4;
                layer->m_BodyMaskWord1 = 0x01000000u;
                layer->m_Binding = 77;
                layer->m_LayerBlendingMode = 1;
                layer->m_DefaultWeight = 0.5f;
                layer->m_SyncedLayerAffectsTiming = 1;
                // The one layer twice: the second starts where the first's padding ends.
                auto* layers = static_cast<OffsetPtr<LayerConstant>*>(arena.Allocate(2 * sizeof(OffsetPtr<LayerConstant>), 8));
                for (int i = 0; i < 2; ++i)
                {
                    // Each slot is constructed before Set is called on it, since the arena returns
                    // plain memory.
                    new (&layers[i]) OffsetPtr<LayerConstant>();
                    layers[i].Set(layer);
                }
                root->m_LayerCount = 2;
                root->m_LayerArray.Set(layers);
                ValueArray* defaults = new (arena.Allocate(sizeof(ValueArray), 16)) ValueArray();
                // An ASSERT in a lambda leaves only that lambda, so the case goes on with whatever
                // has been filled in up to then.
                ASSERT_TRUE(AllocateBlobArray(defaults->m_Positions, 1, arena));
                // The fourth lane is 9 and not 0, so that reading back 0 proves that it was
                // dropped in the file.
                defaults->m_Positions[0] = BlobFloat4{1.0f, 2.0f, 3.0f, 9.0f};
                ASSERT_TRUE(AllocateBlobArray(defaults->m_Bools, 3, arena));
                // Entry 1 is not written here. The check expects a 0 there, which
                // AllocateBlobArray has to supply.
                defaults->m_Bools[0] = 1;
                defaults->m_Bools[2] = 1;
                // m_Values is left null on purpose, so the case covers a missing layout beside
                // existing defaults.
                root->m_DefaultValues.Set(defaults);
                controller.SetControllerConstant(root, 0);
            },
            [&](const std::vector<uint8_t>& bytes, AnimatorController& loaded) {
                StoredBytes expected(false);
                expected.I32(2);
                for (int i = 0; i < 2; ++i)
                {
                    // The 4 is m_StateMachineIndex and 0x01000000 is m_BodyMaskWord1; the zeros
                    // are fields the source left at their defaults.
                    expected.I32(4).I32(0).I32(0).I32(0x01000000).I32(0);
                    expected.I32(0); // the null skeleton mask: an empty mask
                    // Two one-byte flags follow the weight. The source set only
                    // m_SyncedLayerAffectsTiming, so the other 1 is the record's default. A layer
                    // takes 20 + 4 + 12 + 2 = 38 bytes, and the padding brings it to 40, where the
                    // second layer starts.
                    expected.I32(77).I32(1).Value(0.5f).U8(1).U8(1).Pad();
                }
                expected.I32(0); // no state machines
                expected.I32(0); // the null layout: an empty one
                expected.I32(1).Value(1.0f).Value(2.0f).Value(3.0f); // one float3: 12 bytes, the fourth lane not stored
                expected.I32(0).I32(0).I32(0).I32(0);
                // The count, three bytes and one byte of padding make 8.
                expected.I32(3).U8(1).U8(0).U8(1).Pad();
                expected.I32(0); // the empty string table: what follows the defaults starts at a multiple of 4
                // 136 bytes in all: 4 for the layer count, 80 for two layers, 8 for the two empty
                // counts, 16 for the position, 16 for four zero counts, 8 for the bools and 4 for
                // the string table.
                EXPECT_EQ(blobBytes(bytes, expected.Bytes().size()), expected.Bytes());
                const ControllerConstant* root = loaded.GetControllerConstant(true);
                ASSERT_NE(root, nullptr);
                ASSERT_FALSE(root->m_DefaultValues.IsNull());
                const ValueArray& values = *root->m_DefaultValues;
                ASSERT_EQ(values.m_Positions.m_Count, 1u);
                // The stored position is 12 bytes at an offset that need not suit 16, so the
                // reader has to place the array in its own memory at the alignment itself.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(values.m_Positions.data()) % 16, 0u);
                EXPECT_EQ(values.m_Positions[0].x, 1.0f);
                EXPECT_EQ(values.m_Positions[0].y, 2.0f);
                EXPECT_EQ(values.m_Positions[0].z, 3.0f);
                // The source had 9 here. The lane is not in the file, so the reader fills it with
                // 0.
                EXPECT_EQ(values.m_Positions[0].w, 0.0f);
                ASSERT_EQ(values.m_Bools.m_Count, 3u);
                EXPECT_EQ(values.m_Bools[0], 1);
                EXPECT_EQ(values.m_Bools[1], 0);
                EXPECT_EQ(values.m_Bools[2], 1);
                ASSERT_EQ(root->m_LayerCount, 2u);
                // The second layer is the one examined, because a mistake about the first one's
                // padding would shift every field in it.
                const LayerConstant& layer = *root->GetLayer(1);
                EXPECT_EQ(layer.m_StateMachineIndex, 4u);
                EXPECT_EQ(layer.m_BodyMaskWord1, 0x01000000u);
                EXPECT_EQ(layer.m_LayerBlendingMode, 1);
                EXPECT_EQ(layer.m_DefaultWeight, 0.5f);
                EXPECT_EQ(layer.m_SyncedLayerAffectsTiming, 1);
                // A count of 0 cannot tell a null mask from an empty one, so what was null in the
                // source comes back as a mask without elements.
                ASSERT_FALSE(layer.m_SkeletonMask.IsNull()) << "the empty mask the file holds";
                EXPECT_EQ(layer.m_SkeletonMask->m_Count, 0u);
                EXPECT_TRUE(layer.m_SkeletonMask->m_Data.IsNull());
            }},
        {"destinations of a state, a selector and none",
            [&](AnimatorController& controller) {
                ControllerBuild build;
                StateMachineBuild machine;
                machine.states.resize(1);
                // A selector code, the highest code below the selectors and the value for no
                // destination, all leaving state 0, in the order in which the check finds them.
                for (uint32_t destination : {30001u, 29999u, 0xFFFFFFFFu})
                {
                    TransitionBuild transition;
                    transition.from = 0;
                    transition.transition.destination = destination;
                    machine.transitions.push_back(transition);
                }
                build.stateMachines = {machine};
                // Kept until the test ends, since the source is written only after this function
                // has returned.
                built.push_back(std::make_unique<BuiltController>(build, arena));
                controller.SetControllerConstant(&built.back()->Constant(), 0);
            },
            [](const std::vector<uint8_t>&, AnimatorController& loaded) {
                const ControllerConstant* root = loaded.GetControllerConstant(true);
                ASSERT_NE(root, nullptr);
                ASSERT_EQ(root->m_StateMachineCount, 1u);
                const StateMachineConstant& machine = *root->GetStateMachine(0);
                ASSERT_EQ(machine.m_StateConstantArray.m_Count, 1u);
                const StateConstant& state = *machine.m_StateConstantArray[0];
                ASSERT_EQ(state.m_TransitionConstantArray.m_Count, 3u);
                // Stored as they are: 30001 names selector 1, 29999 the last state code, all ones nothing.
                EXPECT_EQ(state.m_TransitionConstantArray[0]->m_DestinationState, kSelectorStateBase + 1);
                // One below kSelectorStateBase, so still a state code. The machine has one state
                // only, but the read neither resolves nor rejects the value.
                EXPECT_EQ(state.m_TransitionConstantArray[1]->m_DestinationState, 29999u);
                EXPECT_EQ(state.m_TransitionConstantArray[2]->m_DestinationState, 0xFFFFFFFFu);
            }},
        {"strings by key",
            [](AnimatorController& controller) {
                // Added as 7, then 3, while the file is expected to hold 3 first: the table is
                // stored by key and not by order of insertion.
                controller.EditStringTable()[7] = "Walk";
                controller.EditStringTable()[3] = "Run";
            },
            [](const std::vector<uint8_t>& bytes, AnimatorController& loaded) {
                StoredBytes expected(false);
                expected.I32(2).I32(3).Text("Run").I32(7).Text("Walk");
                // An otherwise empty controller has 36 bytes of zero counts in its blob, so the
                // string table starts at 8 + 36 = 44.
                const size_t at = kBlobAt + 36;
                ASSERT_GE(bytes.size(), at + expected.Bytes().size());
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + expected.Bytes().size()), expected.Bytes());
                // In order: the count, key 3, length 3, "Run" padded to 4, key 7, length 4 and
                // "Walk", 28 bytes in all.
                EXPECT_EQ(expected.Bytes().size(), 4u + 4 + 4 + 4 + 4 + 4 + 4) << "\"Run\" takes one padding byte, \"Walk\" none";
                EXPECT_STREQ(loaded.StringFromID(3), "Run");
                EXPECT_STREQ(loaded.StringFromID(7), "Walk");
            }},
        {"a key stored twice",
            [](AnimatorController& controller) {
                controller.EditStringTable()[3] = "Run";
                controller.EditStringTable()[7] = "Walk";
            },
            [](const std::vector<uint8_t>&, AnimatorController& loaded) {
                // Both stored entries now have key 3. The reader keeps the first and drops "Walk",
                // so the count of 2 in the file becomes one entry.
                ASSERT_EQ(loaded.GetStringTable().size(), 1u);
                EXPECT_STREQ(loaded.StringFromID(3), "Run") << "the first text stored under the key";
                EXPECT_STREQ(loaded.StringFromID(7), "") << "an absent key";
            },
            [](std::vector<uint8_t>& bytes) {
                // The second key (after the count, key 3 and "Run" with its padding) becomes 3.
                const size_t at = kBlobAt + 36 + 4 + 4 + 8;
                // The offset is 60: the count is at 44, key 3 at 48, its length at 52 and "Run"
                // with its padding at 56. The key is overwritten in place, so the object keeps its
                // size and nothing behind it moves.
                ASSERT_GE(bytes.size(), at + 4);
                const uint32_t key = 3;
                std::memcpy(bytes.data() + at, &key, 4);
            }},
        {"ranges out of order",
            [](AnimatorController& controller) {
                // State 9 stands before state 4. The check finds the same order, so the read does
                // not sort the ranges by stateId.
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
        // Writes the source into the fixture at once, which is why the damage below can work on
        // the stored bytes.
        fixture.AddObject(*source, 1);
        // An empty function means that the case keeps the bytes as written. The change has to come
        // before OpenFixture, which makes the file from the fixture.
        if (c.damage)
            c.damage(fixture.objects[0].data);
        SerializedFile& file = NewFile();
        ASSERT_EQ(OpenFixture(file, fixture), 0);
        AnimatorController* loaded = Make<AnimatorController>();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        c.check(fixture.objects[0].data, *loaded);
    }
}

namespace
{
// Older and shorter stored layouts, written through the same transfers as their own classes so
// that the file holds their trees. An array of records stores each as an "OffsetPtr" with the
// record as its "data".
template<class Record>
struct StoredPointer
{
    Record value;
    // The names given by these structs end up in the stored tree, where the reader compares them
    // with its own, so they must be spelled exactly as the engine's records spell them.
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "data");
    }
};

// One record's array: the elements stay where their parent holds them, since records with blob
// pointers cannot be moved by bytes as a dynamic_array moves its elements.
template<class Record>
struct StoredPointers
{
    using value_type = StoredPointer<Record>;
    // Held by value inside the parent, so writing the array needs no allocation and no move of the
    // record.
    value_type only;

    size_t size() const { return 1; }
    bool empty() const { return false; }
    value_type* data() { return &only; }
    // The index is ignored, as there is just the one element.
    value_type& operator[](size_t) { return only; }
    value_type* begin() { return &only; }
    value_type* end() { return &only + 1; }
};

template<class Record>
StoredPointers<Record> OneStoredRecord(const Record& record)
{
    // The record is copied by its own copy constructor, so blob pointers inside it get the chance
    // to be set up for their new place.
    return StoredPointers<Record>{StoredPointer<Record>{record}};
}
} // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// enclosing its primary template, and before the first transfer of a StoredPointers needs it.
template<class Record>
struct SerializeTraits<StoredPointers<Record>>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(StoredPointers<Record>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    // Does nothing because the size is fixed at one and these arrays are only written here; the
    // reading side uses the engine's own records.
    static void ResizeSTLStyleArray(StoredPointers<Record>&, size_t) {}
};

namespace
{
// The asset holding a controller of another layout.
template<class Controller>
struct OlderAsset
{
    // The asset's only stored field. The name, clips, string table and the rest are absent from
    // the tree, so the reader leaves those members of the fresh controller as they are.
    Controller controller;
    static const char* GetTypeString() { return "AnimatorController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(controller, "m_Controller");
    }
};

// A controller stored before it had a parameter layout.
struct ControllerWithoutValues
{
    // Both counts stay 0 and both pointers null, so the only thing this case varies is that
    // m_Values and m_DefaultValues are missing from the tree.
    uint32_t layerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> layers;
    uint32_t machineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> machines;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCountedArray(transfer, layerCount, layers, "m_LayerArray");
        TransferCountedArray(transfer, machineCount, machines, "m_StateMachineArray");
    }
};

// A controller of one state machine of one state of layout State.
template<class State>
struct StoredMachine
{
    StoredPointers<State> states;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(states, "m_StateConstantArray");
    }
};
template<class State>
struct ControllerOfOneState
{
    StoredPointers<StoredMachine<State>> machines;
    // Wraps the state from the inside out: one state in an array, that array in a machine, the
    // machine in an array of its own. The result has the shape that OnlyState expects.
    explicit ControllerOfOneState(const State& state)
        : machines(OneStoredRecord(StoredMachine<State>{OneStoredRecord(state)}))
    {
    }
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(machines, "m_StateMachineArray");
    }
};

// A transition stored without an exit time or the ordered-interruption flag.
struct ShortTransition
{
    // 7 and 0.5 are what the check looks for, so the stored values can be told from defaults
    // filled in beside them.
    uint32_t destination = 7;
    float duration = 0.5f;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(destination, "m_DestinationState");
        transfer.Transfer(duration, "m_TransitionDuration");
    }
};

// A state stored with its name and one short transition alone.
struct ShortState
{
    uint32_t name = 9;
    StoredPointers<ShortTransition> transitions = OneStoredRecord(ShortTransition{});
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 3 is the current one, so no upgrade of the state runs and the missing fields are
        // the only difference.
        transfer.SetVersion(3);
        transfer.Transfer(transitions, "m_TransitionConstantArray");
        transfer.Transfer(name, "m_NameID");
    }
};

// A version-1 node holding its thresholds itself, in a tree of a current state.
struct NodeVersion1
{
    uint32_t type = 0;
    dynamic_array<float> thresholds{kMemTempAlloc};
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version in the tree is what makes the reader bring the node up to date: the
        // thresholds stored directly in the node end up in m_Blend1dData.
        transfer.SetVersion(1);
        transfer.Transfer(type, "m_BlendType");
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
    }
};
struct TreeOfOldNodes
{
    StoredPointers<NodeVersion1> nodes;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nodes, "m_NodeArray");
    }
};
struct StateOfOldNodes
{
    StoredPointers<TreeOfOldNodes> trees;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The state counts as current, so only the nodes inside it are upgraded.
        transfer.SetVersion(3);
        transfer.Transfer(trees, "m_BlendTreeConstantArray");
    }
};

struct StoredLeaf
{
    // The ID at position i of this list is replaced by offset + i when an older state is upgraded.
    dynamic_array<uint32_t> ids{kMemTempAlloc};
    uint32_t offset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(offset, "m_IndexOffset");
    }
};
} // namespace

// Lets a dynamic_array hold StoredLeaf, whose elements it moves by bytes. It has to be declared
// before OlderState uses such an array.
template<>
struct IsByteRelocatable<StoredLeaf> : std::true_type
{
};

namespace
{
// An older state: its blend trees (current records), a cycle offset and, below version 3, the
// leaf table.
template<int32_t kVersion>
struct OlderState
{
    BlobPointerArray<BlendTreeConstant> trees;
    // Neither 0 nor a likely default, so a kept offset can be told from the reset that version 1
    // gets.
    float cycleOffset = 0.25f;
    dynamic_array<StoredLeaf> leaves{kMemTempAlloc};
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TransferBlobArray(transfer, trees, "m_BlendTreeConstantArray");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        // Version 3 writes no leaf table even though the test fills one in, so its tree has no
        // such field and the clip IDs have nothing to be remapped by.
        if (kVersion < 3)
            transfer.Transfer(leaves, "m_LeafInfoArray");
    }
};

template<class Controller>
StoredObject StoreAsset(const Controller& controller)
{
    // Only the tree and the bytes leave this function; the wrapped copy of the controller ends
    // with it.
    OlderAsset<Controller> asset{controller};
    return StoreObject(asset);
}

const StateConstant* OnlyState(const AnimatorController& controller)
{
    // The cast only gives access to the getter, which cannot be called on a const controller;
    // nothing is changed through it here.
    const ControllerConstant* root = const_cast<AnimatorController&>(controller).GetControllerConstant(true);
    // The counts are tested from the outside in, so GetStateMachine(0) is reached only when there
    // is a machine. Any other shape gives null, which callers must check.
    if (root == nullptr || root->m_StateMachineCount != 1 || root->GetStateMachine(0)->m_StateConstantArray.m_Count != 1)
        return nullptr;
    return root->GetStateMachine(0)->m_StateConstantArray[0].Get();
}
} // namespace

TEST_F(ControllerFileTest, OlderAndShorterLayoutsReadTheNewRecordsDefaultsAndUpgrade)
{
    // Leaves B, C, A of one tree, for the leaf table of older states: [A, B] from 4.
    constexpr uint32_t kA = 0xA0A0u, kB = 0xB0B0u, kC = 0xC0C0u;
    ChainedBlobAllocator builderArena(kMemAnimation);
    // The nodes stand in the order B, C, A while the leaf table lists A, B. A remap by position
    // instead of by ID would therefore give wrong results, and C shows what happens to an ID the
    // table lacks.
    BlendTreeNodeConstant* nodes[3] = {CreateLeafNodeConstant(kB, 1.0f, 0.0f, false, builderArena),
        CreateLeafNodeConstant(kC, 1.0f, 0.0f, false, builderArena), CreateLeafNodeConstant(kA, 1.0f, 0.0f, false, builderArena)};
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 3, builderArena);
    ASSERT_NE(tree, nullptr);
    // Takes the state by value and fills the copy, then uses its type to choose the wrapper, so
    // one function serves all three versions. The tree is shared by them and is only read while
    // storing.
    auto olderState = [&](auto state) {
        EXPECT_TRUE(AllocateBlobArray(state.trees, 1, builderArena));
        state.trees[0].Set(tree);
        state.leaves.resize_initialized(1);
        state.leaves[0].ids.push_back(kA);
        state.leaves[0].ids.push_back(kB);
        // With the list [A, B] this gives A the index 4 + 0 = 4 and B the index 4 + 1 = 5.
        state.leaves[0].offset = 4;
        return StoreAsset(ControllerOfOneState<decltype(state)>(state));
    };
    // The expected clips are given in node order, B, C, A, and there must be three of them.
    auto leafClips = [](const AnimatorController& loaded, float cycleOffset, std::vector<uint32_t> clips) {
        const StateConstant* state = OnlyState(loaded);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->m_CycleOffset, cycleOffset);
        ASSERT_EQ(state->m_BlendTreeConstantArray.m_Count, 1u);
        const BlendTreeConstant& readTree = *state->m_BlendTreeConstantArray[0];
        ASSERT_EQ(readTree.m_NodeCount, 3u);
        for (uint32_t n = 0; n < 3; ++n)
            EXPECT_EQ(readTree.GetNode(n)->m_ClipID, clips[n]) << "node " << n;
    };

    struct Case
    {
        const char* name;
        std::function<StoredObject()> store;
        std::function<void(const AnimatorController&)> check;
    };
    const Case cases[] = {
        {"no parameter layout", [] { return StoreAsset(ControllerWithoutValues{}); },
            [](const AnimatorController& loaded) {
                const ControllerConstant* root = const_cast<AnimatorController&>(loaded).GetControllerConstant(true);
                ASSERT_NE(root, nullptr);
                // Null here, unlike the empty asset of the test above, whose file does hold both
                // records with zero counts.
                EXPECT_TRUE(root->m_Values.IsNull());
                EXPECT_TRUE(root->m_DefaultValues.IsNull());
            }},
        {"a short state and transition", [] { return StoreAsset(ControllerOfOneState<ShortState>(ShortState{})); },
            [](const AnimatorController& loaded) {
                const StateConstant* state = OnlyState(loaded);
                ASSERT_NE(state, nullptr);
                EXPECT_EQ(state->m_NameID, 9u);
                // From here on, fields that ShortState never stored: they must have the new
                // record's defaults, not zeros.
                EXPECT_TRUE(state->m_IKOnFeet);
                EXPECT_TRUE(state->m_WriteDefaultValues);
                EXPECT_EQ(state->m_Speed, 1.0f);
                ASSERT_EQ(state->m_TransitionConstantArray.m_Count, 1u);
                const TransitionConstant& transition = *state->m_TransitionConstantArray[0];
                EXPECT_EQ(transition.m_DestinationState, 7u);
                EXPECT_EQ(transition.m_TransitionDuration, 0.5f);
                // Compared as bits to demand the exact default: 0x3F666666 is the float nearest to
                // 0.9.
                uint32_t exitBits = 0;
                std::memcpy(&exitBits, &transition.m_ExitTime, 4);
                EXPECT_EQ(exitBits, 0x3F666666u);
                EXPECT_TRUE(transition.m_OrderedInterruption);
            }},
        {"version 1 nodes",
            [] {
                NodeVersion1 node;
                for (float threshold : {0.0f, 0.5f, 1.0f})
                    node.thresholds.push_back(threshold);
                // The node is wrapped by tree, state, machine and controller in turn, each level
                // an array of one.
                return StoreAsset(ControllerOfOneState<StateOfOldNodes>(StateOfOldNodes{OneStoredRecord(TreeOfOldNodes{OneStoredRecord(node)})}));
            },
            [](const AnimatorController& loaded) {
                const StateConstant* state = OnlyState(loaded);
                ASSERT_NE(state, nullptr);
                ASSERT_EQ(state->m_BlendTreeConstantArray.m_Count, 1u);
                const BlendTreeConstant& readTree = *state->m_BlendTreeConstantArray[0];
                ASSERT_EQ(readTree.m_NodeCount, 1u);
                // The stored node had no such record, so the upgrade has to create it before the
                // thresholds can be moved into it.
                ASSERT_FALSE(readTree.GetNode(0)->m_Blend1dData.IsNull());
                const BlobArray<float>& thresholds = readTree.GetNode(0)->m_Blend1dData->m_ChildThresholdArray;
                ASSERT_EQ(thresholds.m_Count, 3u);
                EXPECT_EQ(thresholds[0], 0.0f);
                EXPECT_EQ(thresholds[1], 0.5f);
                EXPECT_EQ(thresholds[2], 1.0f);
            }},
        // Version 2 remaps through the leaf table (B is 5, A is 4, C stays), version 1 also resets
        // the cycle offset, version 3 keeps both as stored.
        {"a version 1 state", [&] { return olderState(OlderState<1>{}); },
            [&](const AnimatorController& loaded) { leafClips(loaded, 0.0f, {5, kC, 4}); }},
        {"a version 2 state", [&] { return olderState(OlderState<2>{}); },
            [&](const AnimatorController& loaded) { leafClips(loaded, 0.25f, {5, kC, 4}); }},
        {"a version 3 state", [&] { return olderState(OlderState<3>{}); },
            [&](const AnimatorController& loaded) { leafClips(loaded, 0.25f, {kB, kC, kA}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stored as a local so that the tree and bytes exist for as long as the file made from
        // them is being read.
        const StoredObject stored = c.store();
        AnimatorController* loaded = ThroughFile(stored);
        c.check(*loaded);
    }
}
