// The joint read fuzz target's seeds come from the project's writer: run this case with
// QUELT_WRITE_JOINT_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/JointReadFuzzer). Each seed
// is the selector byte, then records of [kind] [length, 16-bit little-endian] [bytes].
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Character/Tests/ControllerStoredFixtures.h"
#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/FixedJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Joints/Tests/JointStoredFixtures.h"
#include "Runtime/Physics/Joints/Tests/JointTestScene.h"
#include "Runtime/Physics/Manager/Tests/FuzzSeedFiles.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Adds nothing to the joint scene; deriving gives the seed writer a suite name of its own, so a
// test filter can pick it out.
class JointFuzzSeedTest : public JointTestScene
{
};

// Works in two halves: live components are configured in a scene and serialized, then plain
// fixture structs supply the older layouts. Its result is the files in the folder.
TEST_F(JointFuzzSeedTest, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_JOINT_FUZZ_SEEDS");
    // GTEST_SKIP returns from the test body, so an ordinary run builds no scene and writes no
    // files.
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    GameObject& body = MakeBody("body", {}, Vector3f());
    body.AddComponentByName("HingeJoint", nullptr);
    body.AddComponentByName("CharacterJoint", nullptr);
    body.AddComponentByName("ConfigurableJoint", nullptr);
    body.AddComponentByName("SpringJoint", nullptr);
    body.AddComponentByName("FixedJoint", nullptr);
    // Settings must be made before the bytes are taken below: each seed holds a snapshot, and a
    // later setter call would not reach it.
    auto* hinge = Get<HingeJoint>(body);
    hinge->SetUseLimits(true);
    hinge->SetLimits({-30.0f, 60.0f, 0.2f, 0.2f, 0.0f});
    hinge->SetUseMotor(true);
    hinge->SetMotor({90.0f, 50.0f, 0});
    auto* configurable = Get<ConfigurableJoint>(body);
    configurable->SetMotion(0, ConfigurableJoint::kLimited);
    configurable->SetLinearLimit({0.5f, 0.1f, 0.0f});
    configurable->SetDrive(3, {10.0f, 1.0f, 100.0f});
    auto* spring = Get<SpringJoint>(body);
    spring->SetMaxDistance(1.0f);

    // One record a class: kind 16 + class connects the joint to the other fixture body.
    const std::vector<std::vector<uint8_t>> current = {
        WriteStoredBytes<BinaryStreamWriteTransfer>(*hinge), WriteStoredBytes<BinaryStreamWriteTransfer>(*Get<CharacterJoint>(body)), WriteStoredBytes<BinaryStreamWriteTransfer>(*configurable),
        WriteStoredBytes<BinaryStreamWriteTransfer>(*spring), WriteStoredBytes<BinaryStreamWriteTransfer>(*Get<FixedJoint>(body))};
    // Indexed by the same number as `current`, so both lists keep one class order and the loop's 5
    // must match their length. Kind 5 is already taken by the controller further down.
    static const char* const kNames[] = {"hinge", "character", "configurable", "spring", "fixed"};
    std::vector<uint8_t> all;
    for (uint8_t kind = 0; kind < 5; ++kind)
    {
        std::vector<uint8_t> one;
        AppendFuzzSeedRecord(one, static_cast<uint8_t>(16 + kind), current[kind]);
        // The two files differ only in the selector, 0 or 1; the record bytes are shared.
        WriteFuzzSeed(folder, (std::string(kNames[kind]) + "-binary").c_str(), 0, one);
        WriteFuzzSeed(folder, (std::string(kNames[kind]) + "-typechecked").c_str(), 1, one);
        // Odd classes get 8 added and none gets 16, so the kinds run 0, 9, 2, 11, 4, and this
        // seed's joints are not connected to the other body.
        AppendFuzzSeedRecord(all, static_cast<uint8_t>(kind + 8 * (kind % 2)), current[kind]);
    }
    GameObject& walker = MakeGameObject("walker", {}, Vector3f());
    walker.AddComponentByName("CharacterController", nullptr);
    auto* controller = Get<CharacterController>(walker);
    controller->SetStepOffset(0.4f);
    const std::vector<uint8_t> controllerBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*controller);
    std::vector<uint8_t> walking;
    AppendFuzzSeedRecord(walking, 5, controllerBytes);
    WriteFuzzSeed(folder, "controller-binary", 0, walking);
    WriteFuzzSeed(folder, "controller-typechecked", 1, walking);
    // Has to come before "every-kind-binary" is written, or that seed would hold the five joints
    // without the controller.
    AppendFuzzSeedRecord(all, 5, controllerBytes);
    WriteFuzzSeed(folder, "every-kind-binary", 0, all);
    VersionOneCharacterController oldController;
    std::vector<uint8_t> oldWalking;
    AppendFuzzSeedRecord(oldWalking, 5, WriteStoredBytes<BinaryStreamWriteTransfer>(oldController));
    WriteFuzzSeed(folder, "controller-v1", 3, oldWalking);
    // Five records of length zero, so no stored bytes follow any kind. The triple 26, 0, 0 is kind
    // 16 + 8 + 2 with length 0; the kinds in order are 16, 1, 26, 3 and 28.
    WriteFuzzSeed(folder, "defaults", 0, std::vector<uint8_t>{16, 0, 0, 1, 0, 0, 26, 0, 0, 3, 0, 0, 28, 0, 0});

    // The older layouts, read type-checked under them (selector bit 1).
    OldBounceHingeJoint oldHinge;
    // The stored values are the struct's member initializers, such as a low limit of -30 and a
    // high one of 60, so nothing is set here.
    VersionOneCharacterJoint oldCharacter;
    VersionOneConfigurableJoint oldConfigurable;
    // Each kind is 16 plus the class's index in `current`: 16 hinge, 17 character, 18
    // configurable.
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> old = {
        {16, WriteStoredBytes<BinaryStreamWriteTransfer>(oldHinge)}, {17, WriteStoredBytes<BinaryStreamWriteTransfer>(oldCharacter)}, {18, WriteStoredBytes<BinaryStreamWriteTransfer>(oldConfigurable)}};
    static const char* const kOldNames[] = {"hinge-bounce-per-end", "character-v1", "configurable-v1"};
    for (size_t i = 0; i < old.size(); ++i)
    {
        std::vector<uint8_t> one;
        AppendFuzzSeedRecord(one, old[i].first, old[i].second);
        // Selector 3 sets bit 0, as the type-checked seeds above do, together with bit 1 for the
        // older layouts.
        WriteFuzzSeed(folder, kOldNames[i], 3, one);
    }
}
} // namespace
