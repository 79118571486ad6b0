// The mixer constant: its stored form in the binary and type-tree paths, the checks that refuse a
// record whose indices lead outside it, and the lookups and curves the mixer runs on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstantHolder.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Compares elements byte by byte, so floats must match in their bits: 0.0 and -0.0 would differ.
// That suits plain values; group, effect and snapshot records are compared by field instead, as
// records may hold self-relative pointers whose bytes depend on where they lie. With a count of 0
// the pointers are ignored, and with any other count a null on either side is a mismatch.
template<typename T>
bool SameArray(const OffsetPtr<T>& a, const OffsetPtr<T>& b, uint32_t count)
{
    if (count == 0)
        return true;
    if (a.IsNull() || b.IsNull())
        return false;
    return memcmp(a.Get(), b.Get(), count * sizeof(T)) == 0;
}

// Every count, value and name of two constants alike.
void ExpectSameConstant(const AudioMixerConstant& a, const AudioMixerConstant& b)
{
    // These counts are asserted because the loops below index both constants with the first one's
    // counts. A failed ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(a.groupCount, b.groupCount);
    ASSERT_EQ(a.effectCount, b.effectCount);
    ASSERT_EQ(a.snapshotCount, b.snapshotCount);
    EXPECT_EQ(a.numSideChainBuffers, b.numSideChainBuffers);
    for (uint32_t g = 0; g < a.groupCount; ++g)
    {
        const AudioMixerGroupConstant& x = a.groups[g];
        const AudioMixerGroupConstant& y = b.groups[g];
        EXPECT_EQ(x.parentConstantIndex, y.parentConstantIndex) << g;
        EXPECT_EQ(x.volumeIndex, y.volumeIndex) << g;
        EXPECT_EQ(x.pitchIndex, y.pitchIndex) << g;
        EXPECT_EQ(x.mute, y.mute) << g;
        EXPECT_EQ(x.solo, y.solo) << g;
        EXPECT_EQ(x.bypassEffects, y.bypassEffects) << g;
    }
    EXPECT_TRUE(SameArray(a.groupGUIDs, b.groupGUIDs, a.groupCount));
    for (uint32_t e = 0; e < a.effectCount; ++e)
    {
        const AudioMixerEffectConstant& x = a.effects[e];
        const AudioMixerEffectConstant& y = b.effects[e];
        EXPECT_EQ(x.type, y.type) << e;
        EXPECT_EQ(x.groupConstantIndex, y.groupConstantIndex) << e;
        EXPECT_EQ(x.sendTargetEffectIndex, y.sendTargetEffectIndex) << e;
        EXPECT_EQ(x.wetMixLevelIndex, y.wetMixLevelIndex) << e;
        EXPECT_EQ(x.prevEffectIndex, y.prevEffectIndex) << e;
        EXPECT_EQ(x.bypass, y.bypass) << e;
        // Asserted before the array comparison, which reads this many elements from both sides.
        ASSERT_EQ(x.parameterIndexCount, y.parameterIndexCount) << e;
        EXPECT_TRUE(SameArray(x.parameterIndices, y.parameterIndices, x.parameterIndexCount)) << e;
    }
    EXPECT_TRUE(SameArray(a.effectGUIDs, b.effectGUIDs, a.effectCount));
    for (uint32_t s = 0; s < a.snapshotCount; ++s)
    {
        const AudioMixerSnapshotConstant& x = a.snapshots[s];
        const AudioMixerSnapshotConstant& y = b.snapshots[s];
        EXPECT_EQ(x.nameHash, y.nameHash) << s;
        ASSERT_EQ(x.valueCount, y.valueCount) << s;
        EXPECT_TRUE(SameArray(x.values, y.values, x.valueCount)) << s;
        ASSERT_EQ(x.transitionCount, y.transitionCount) << s;
        EXPECT_TRUE(SameArray(x.transitionTypes, y.transitionTypes, x.transitionCount)) << s;
        EXPECT_TRUE(SameArray(x.transitionIndices, y.transitionIndices, x.transitionCount)) << s;
        // The builder never assigns this field, so the second constant is checked against 0
        // directly.
        EXPECT_EQ(y.defaultTransitionType, 0u);
    }
    EXPECT_TRUE(SameArray(a.snapshotGUIDs, b.snapshotGUIDs, a.snapshotCount));
    ASSERT_EQ(a.groupNameBufferSize, b.groupNameBufferSize);
    EXPECT_TRUE(SameArray(a.groupNameBuffer, b.groupNameBuffer, a.groupNameBufferSize));
    ASSERT_EQ(a.snapshotNameBufferSize, b.snapshotNameBufferSize);
    EXPECT_TRUE(SameArray(a.snapshotNameBuffer, b.snapshotNameBuffer, a.snapshotNameBufferSize));
    // The size alone is compared, as the builder makes no plug-in names.
    ASSERT_EQ(a.pluginEffectNameBufferSize, b.pluginEffectNameBufferSize);
    ASSERT_EQ(a.exposedParameterCount, b.exposedParameterCount);
    EXPECT_TRUE(SameArray(a.exposedParameterNames, b.exposedParameterNames, a.exposedParameterCount));
    EXPECT_TRUE(SameArray(a.exposedParameterIndices, b.exposedParameterIndices, a.exposedParameterCount));
}

// Gives each test a freshly built test mixer and checks that audio memory is back at its starting
// level afterwards, so a test that loses a block fails even if its own checks pass.
class AudioMixerConstantTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the holder is allocated, so that the holder and its arrays count as growth
        // that has to disappear again.
        m_AudioBytes = GetMemoryLabelLiveBytes(kMemAudio);
        m_Mixer = new AudioMixerConstantHolder;
        ASSERT_TRUE(BuildTestMixerConstant(m_Mixer->constant, m_Mixer->blobs));
    }
    void TearDown() override
    {
        // The holder is a heap object so that it can be deleted before the memory level is read.
        // Holders local to a test body are gone by this point.
        delete m_Mixer;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), m_AudioBytes);
    }
    // Read-only access; a test that alters the constant goes through m_Mixer.
    const AudioMixerConstant& Mixer() const { return m_Mixer->constant; }

    AudioMixerConstantHolder* m_Mixer = nullptr;
    int64_t m_AudioBytes = 0;
};
} // namespace

// Stores the mixer once and reads it along both paths. The source is compared with the binary read
// and the binary read with the type-tree read, which ties all three together.
TEST_F(AudioMixerConstantTest, TheBinaryAndTypeTreeReadsGiveTheConstantThatWasWritten)
{
    ASSERT_TRUE(ValidateAudioMixerConstant(Mixer()));
    StoredObject stored = StoreObject(*m_Mixer);
    AudioMixerConstantHolder binary;
    const StoredReadResult binaryResult = ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, binary);
    EXPECT_FALSE(binaryResult.outOfRange);
    // Ending exactly at the end of the data shows that the reader consumed as many bytes as the
    // writer produced.
    EXPECT_EQ(binaryResult.endPosition, stored.bytes.size());
    AudioMixerConstantHolder typeTree;
    const StoredReadResult treeResult = ReadTypeChecked(stored.tree, stored.bytes, typeTree);
    EXPECT_FALSE(treeResult.outOfRange);
    ExpectSameConstant(Mixer(), binary.constant);
    ExpectSameConstant(binary.constant, typeTree.constant);
    EXPECT_TRUE(ValidateAudioMixerConstant(typeTree.constant));

    // Written again, the read constant gives the same bytes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(typeTree), stored.bytes);
}

// No groups and no snapshots is a valid state, whereas groups without snapshots are refused, as
// the table in the next test shows.
TEST_F(AudioMixerConstantTest, AnEmptyConstantIsValidAndReadsBackEmpty)
{
    AudioMixerConstantHolder empty;
    EXPECT_TRUE(ValidateAudioMixerConstant(empty.constant));
    StoredObject stored = StoreObject(empty);
    AudioMixerConstantHolder binary;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, binary);
    AudioMixerConstantHolder typeTree;
    ReadTypeChecked(stored.tree, stored.bytes, typeTree);
    ExpectSameConstant(empty.constant, binary.constant);
    ExpectSameConstant(empty.constant, typeTree.constant);
    // A stored count of 0 must leave the pointer null rather than produce an empty array.
    EXPECT_TRUE(typeTree.constant.groups.IsNull());
}

// Each row breaks one index, count or name of the test mixer the way bad file data would; every
// one is refused, so that the run time never indexes with it.
TEST_F(AudioMixerConstantTest, EveryIndexCountAndNameLeadingOutsideTheRecordIsRefused)
{
    using namespace TestMixer;
    // Each row's function damages a complete, valid mixer in place, so the refusal can be put down
    // to that one change.
    struct Case
    {
        const char* name;
        std::function<void(AudioMixerConstant&)> corrupt;
    };
    // Several rows use the first value outside the range: 3 for 3 groups, 7 for 7 effects, 15 for
    // 15 parameters. A group name size of 12 keeps "Master", its terminator and "Music" but cuts
    // the terminator after it; a snapshot name size of 5 leaves just "Snaps". Parents have to
    // precede their children, which rules out a group as its own parent.
    const Case cases[] = {
        {"a parent index past the group count", [](AudioMixerConstant& c) { c.groups[kSFX].parentConstantIndex = 3; }},
        {"a parent after its child", [](AudioMixerConstant& c) { c.groups[kMusic].parentConstantIndex = kSFX; }},
        {"a group its own parent", [](AudioMixerConstant& c) { c.groups[kMusic].parentConstantIndex = kMusic; }},
        {"a master with a parent", [](AudioMixerConstant& c) { c.groups[kMaster].parentConstantIndex = 0; }},
        {"a volume past the parameters", [](AudioMixerConstant& c) { c.groups[kMusic].volumeIndex = kParameterCount; }},
        {"a pitch past the parameters", [](AudioMixerConstant& c) { c.groups[kSFX].pitchIndex = 0xFFFFFFFFu; }},
        {"a send target past the effects",
            [](AudioMixerConstant& c) { c.effects[kSFXSendToReceive].sendTargetEffectIndex = kEffectCount; }},
        {"an effect on a group past the groups", [](AudioMixerConstant& c) { c.effects[0].groupConstantIndex = 3; }},
        {"a wet level past the parameters",
            [](AudioMixerConstant& c) { c.effects[kSFXSendToDuck].wetMixLevelIndex = kParameterCount; }},
        {"a previous effect past the effects", [](AudioMixerConstant& c) { c.effects[kMusicDuck].prevEffectIndex = 99; }},
        {"an effect after itself", [](AudioMixerConstant& c) { c.effects[kMusicDuck].prevEffectIndex = kMusicDuck; }},
        {"a unit parameter past the parameters",
            [](AudioMixerConstant& c) { c.effects[kMusicDuck].parameterIndices[6] = kParameterCount; }},
        {"a plug-in past the plug-in names", [](AudioMixerConstant& c) { c.effects[kMusicAttenuation].type = 1000; }},
        {"a name offset past the group names", [](AudioMixerConstant& c) { c.groupNameBufferSize = 12; }},
        {"an unterminated last group name",
            [](AudioMixerConstant& c) { c.groupNameBuffer[c.groupNameBufferSize - 1] = 'X'; }},
        {"snapshot names missing", [](AudioMixerConstant& c) { c.snapshotNameBufferSize = 5; }},
        {"a snapshot shorter than snapshot 0", [](AudioMixerConstant& c) { c.snapshots[1].valueCount = 3; }},
        {"a transition past the parameters", [](AudioMixerConstant& c) { c.snapshots[1].transitionIndices[0] = 40; }},
        {"an exposed parameter past the parameters",
            [](AudioMixerConstant& c) { c.exposedParameterIndices[0] = kParameterCount; }},
        {"more side-chain owners than buffers", [](AudioMixerConstant& c) { c.numSideChainBuffers = 1; }},
        {"a count with no array", [](AudioMixerConstant& c) { c.effects[kMusicReceive].parameterIndexCount = 2; }},
        {"groups without snapshots", [](AudioMixerConstant& c) { c.snapshotCount = 0; }},
    };
    for (const Case& row : cases)
    {
        // Built anew for each row, so no damage carries over to the next.
        AudioMixerConstantHolder copy;
        ASSERT_TRUE(BuildTestMixerConstant(copy.constant, copy.blobs));
        // Used for its own counts alone. Its pointers are not followed, since the records are
        // meant to stay where they were built.
        const AudioMixerConstant saved = copy.constant;
        row.corrupt(copy.constant);
        core::string problem;
        EXPECT_FALSE(ValidateAudioMixerConstant(copy.constant, &problem)) << row.name;
        // A refusal must also come with a message, not just a false result.
        EXPECT_FALSE(problem.empty()) << row.name;
        // Put the counts back so that the holder frees what it made.
        copy.constant.groupNameBufferSize = saved.groupNameBufferSize;
        copy.constant.snapshotNameBufferSize = saved.snapshotNameBufferSize;
        copy.constant.snapshotCount = saved.snapshotCount;
        // This count lies in an effect record, not in the saved struct, so it is set by hand to
        // the 0 that the builder leaves for the receive.
        copy.constant.effects[kMusicReceive].parameterIndexCount = 0;
    }
}

// Bytes cut short anywhere, or with a byte changed anywhere, read on both paths without a read
// outside the data (the sanitizer watches), and what is read is either refused or valid.
TEST_F(AudioMixerConstantTest, DamagedBytesAreReadWithinTheirBounds)
{
    StoredObject stored = StoreObject(*m_Mixer);
    // A step of 3 moves the cut through every position within a 4-byte word: lengths 3, 6, 9 and
    // 12 leave remainders 3, 2, 1 and 0. Length 0 covers empty input.
    for (size_t length = 0; length < stored.bytes.size(); length += 3)
    {
        std::vector<uint8_t> cut(stored.bytes.begin(), stored.bytes.begin() + length);
        AudioMixerConstantHolder binary;
        ReadStoredBytes<BinaryStreamReadTransfer>(cut, binary);
        // The result is ignored because a cut record may turn out either way; the call is made so
        // that validation itself runs over partly read data.
        ValidateAudioMixerConstant(binary.constant);
        AudioMixerConstantHolder typeTree;
        ReadTypeChecked(stored.tree, cut, typeTree);
        ValidateAudioMixerConstant(typeTree.constant);
    }
    for (size_t at = 0; at < stored.bytes.size(); ++at)
    {
        std::vector<uint8_t> changed = stored.bytes;
        // XOR with a nonzero value changes the byte whatever it was. A count of 3 becomes 166 when
        // its low byte is hit, and more than two billion when its high byte is.
        changed[at] ^= 0xA5;
        AudioMixerConstantHolder binary;
        ReadStoredBytes<BinaryStreamReadTransfer>(changed, binary);
        if (ValidateAudioMixerConstant(binary.constant))
        {
            // A record that passes can be walked: every lookup stays in its arrays.
            dynamic_array<GUID> found(kMemTempAlloc);
            // Empty text matches each group, so the search has to go through every group and the
            // result must have exactly groupCount entries.
            FindAudioMixerGroupsMatching(binary.constant, "", found);
            EXPECT_EQ(found.size(), binary.constant.groupCount) << at;
        }
    }
}

TEST_F(AudioMixerConstantTest, NamesAndGUIDsFindTheirEntries)
{
    using namespace TestMixer;
    EXPECT_EQ(AudioMixerNameHash(""), 0u);
    EXPECT_EQ(FindAudioMixerSnapshot(Mixer(), "Snapshot"), 0);
    EXPECT_EQ(FindAudioMixerSnapshot(Mixer(), "Quiet"), 1);
    EXPECT_EQ(FindAudioMixerSnapshot(Mixer(), "Nope"), -1);
    // The result is the position in the exposed list, 0, and not the parameter's own index, which
    // is 2. The lookup is case-sensitive, as the next line shows.
    EXPECT_EQ(FindAudioMixerExposedParameter(Mixer(), "MusicVol"), 0);
    EXPECT_EQ(FindAudioMixerExposedParameter(Mixer(), "musicvol"), -1);
    EXPECT_EQ(FindAudioMixerGroup(Mixer(), GroupGUID(kSFX)), int32_t(kSFX));
    // Effect 2 and group 2 share an index but differ in the first GUID word, so an effect's GUID
    // must not find a group.
    EXPECT_EQ(FindAudioMixerGroup(Mixer(), EffectGUID(kSFX)), -1);
    EXPECT_EQ(FindAudioMixerEffect(Mixer(), EffectGUID(kMusicDuck)), int32_t(kMusicDuck));
    EXPECT_STREQ(GetAudioMixerGroupName(Mixer(), kMusic), "Music");
    // An index past the end or below 0 yields an empty string rather than null, so callers can use
    // the result as text directly.
    EXPECT_STREQ(GetAudioMixerGroupName(Mixer(), 3), "");
    EXPECT_STREQ(GetAudioMixerGroupName(Mixer(), -1), "");
    EXPECT_EQ(GetAudioMixerGroupPath(Mixer(), kSFX), core::string("/Master/SFX"));

    struct Case
    {
        const char* text;
        std::vector<uint32_t> groups;
    };
    // Text is matched anywhere in a group's full path, with case respected. "Master" thus finds
    // the children too, since "/Master/SFX" contains it, while "/Mu" fits "/Master/Music" alone
    // and "master" fits nothing.
    const Case cases[] = {
        {"Music", {kMusic}},
        // Every path of this mixer starts "/Master".
        {"/M", {kMaster, kMusic, kSFX}},
        {"/Mu", {kMusic}},
        {"Master", {kMaster, kMusic, kSFX}},
        {"", {kMaster, kMusic, kSFX}},
        {"master", {}},
        {"/Master/SFX", {kSFX}},
    };
    for (const Case& row : cases)
    {
        dynamic_array<GUID> found(kMemTempAlloc);
        FindAudioMixerGroupsMatching(Mixer(), row.text, found);
        ASSERT_EQ(found.size(), row.groups.size()) << row.text;
        // Each GUID found is turned back into an index, which checks the order of the matches as
        // well as their number.
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(FindAudioMixerGroup(Mixer(), found[i]), int32_t(row.groups[i])) << row.text << " " << i;
    }

    // Master with the one child Music: "/M" matches both, "Music" the child alone.
    m_Mixer->constant.groupCount = 2;
    // Lowering the count hides SFX without touching the arrays; Music's parent, index 0, is still
    // in range. The first element spells out the pair type so that the second can be a plain
    // braced list.
    for (const auto& [text, expected] : {std::pair<const char*, size_t>{"/M", 2}, {"Music", 1}})
    {
        dynamic_array<GUID> found(kMemTempAlloc);
        FindAudioMixerGroupsMatching(Mixer(), text, found);
        EXPECT_EQ(found.size(), expected) << text;
    }
    // Restored so that the holder is destroyed with the count it was built with.
    m_Mixer->constant.groupCount = kGroupCount;
}

TEST(AudioMixerTransitionTest, EachCurveMovesFromStartToTarget)
{
    struct Case
    {
        // Type 6 stands outside the curves above and gives 0 when the ends differ. With equal ends
        // the same type returns their value, so equality has to be tested before the curve is
        // chosen.
        uint32_t type;
        float t;
        float expected;
    };
    // From 2 to 6.
    const Case cases[] = {
        {0, 0.25f, 3.0f},
        {1, 0.5f, 4.0f},
        {1, 0.25f, 2.0f + 4.0f * 0.15625f},
        {1, 1.5f, 6.0f},
        {2, 0.5f, 3.0f},
        {3, 0.25f, 4.0f},
        {4, 1e-10f, 2.0f},
        {4, 2e-9f, 6.0f},
        {5, 0.999f, 2.0f},
        {5, 1.0f, 6.0f},
        {6, 0.5f, 0.0f},
    };
    for (const Case& row : cases)
        EXPECT_FLOAT_EQ(EvaluateAudioMixerTransition(row.type, 2.0f, 6.0f, row.t), row.expected)
            << row.type << " " << row.t;
    // Equal ends keep their value whatever the curve.
    EXPECT_EQ(EvaluateAudioMixerTransition(6, 3.0f, 3.0f, 0.5f), 3.0f);
}
