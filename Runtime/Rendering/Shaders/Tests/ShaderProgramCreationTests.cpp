// Program variants made from stored sub-programs and program blob entries on the recording
// device: which records the device can use, entries that are missing or damaged (the variant then
// comes from the record), what an entry's parts become in the variant's parameters, the texture
// and random-write limits, and stage sets with their first device program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramCreation.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramOwner.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"

namespace
{
// SetUp gives this id to m_Owner, and CountWarnings counts a message only if it carries the id. A
// warning logged without the owner's instance therefore fails the count, even when its text is
// right.
constexpr int32_t kCreationTestInstanceID = 4242;
constexpr const char* kCreationTestLoadFailed = "Failed to load GpuProgram from binary shader data in 'Test/Blob'.";
constexpr const char* kCreationTestNotFound = "Failed to find expected binary shader data in 'Test/Blob'.";

// Parameters hold names as ids, so a test compares either way round: this turns a text into its id
// for searching m_UsedNames, and CreationTestNameOf turns a stored id back into text.
int32_t CreationTestName(const char* text)
{
    int32_t id = kNonInitializedPropertyId;
    InternPropertyName(id, text);
    return id;
}

std::string CreationTestNameOf(int32_t id)
{
    return GetPropertyName(id);
}

// An entry of the accepted type with code and nothing else.
SubProgramBlobDescription CreationTestEntry(const std::string& code = "entry code")
{
    SubProgramBlobDescription entry;
    // Must equal the type SetUp gives m_Record, or creation would be refused for its type before
    // the part under test is reached.
    entry.type = kProgramTestGpuProgramType;
    entry.code.assign(code.begin(), code.end());
    return entry;
}

// Each test shapes m_Record, and with UseBlob the entry it names, then calls Create and looks at
// the variant or at the captured log. Creation can end in three ways: a variant built from the
// entry, a variant built from the record, or null. IsFromRecord tells the first two apart.
class ShaderProgramCreationTest : public ShaderProgramDeviceTest
{
protected:
    void SetUp() override
    {
        ShaderProgramDeviceTest::SetUp();
        // The limit warnings are given once per message, so one already given by an earlier test
        // would stay silent here and its count would be 0 instead of 1.
        ClearReportedMessages();
        // With tier 2 active, records of tier 2 and above give variants and those of tier 1, 0 or
        // -1 do not. The tests that set a tier choose their numbers around this value.
        Caps().activeTier = 2;
        m_Owner.name = "Test/Blob";
        m_Owner.instanceID = kCreationTestInstanceID;
        // The owner holds a pointer, so a later UseBlob changes what creation reads without the
        // owner being set again.
        m_Owner.blob = &m_Blob;
        m_Record.m_GpuProgramType = kProgramTestGpuProgramType;
        // This texture is the mark of the record: no test entry binds a texture of this name, so
        // finding it alone in a variant shows where the variant came from.
        m_Record.AddTextureParam("_RecordTex", 0, -1, 2);
    }
    void TearDown() override
    {
        // Variants made through Create belong to the fixture and go back to m_Device before the
        // base class tears down. A test must not destroy them itself, or they would be destroyed
        // twice.
        for (ShaderProgram* variant : m_Variants)
            m_Device.DestroySubProgram(variant);
        ShaderProgramDeviceTest::TearDown();
    }

    /// The blob holds these entries; the record names entry `index`.
    void UseBlob(const std::vector<std::vector<uint8_t>>& entries, uint32_t index = 0)
    {
        const std::vector<uint8_t> bytes = WriteShaderProgramBlob(entries);
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // with the old m_BlobIndex. On success the new bytes replace the earlier ones, so a test
        // may call UseBlob repeatedly.
        ASSERT_TRUE(m_Blob.Resize(bytes.size()));
        std::memcpy(m_Blob.GetWritableData(), bytes.data(), bytes.size());
        m_Record.m_BlobIndex = index;
    }
    ShaderProgram* Create(const SerializedSubProgram& record)
    {
        ShaderProgram* variant = CreateShaderProgram(record, &m_UsedNames, m_Owner);
        // Null is an expected result in several tests and is not kept, so TearDown passes only
        // real variants to the device.
        if (variant != nullptr)
            m_Variants.push_back(variant);
        return variant;
    }
    ShaderProgram* Create() { return Create(m_Record); }
    /// True when the variant was built from m_Record alone (its texture, no code).
    static bool IsFromRecord(const ShaderProgram* variant)
    {
        // Null gives false, so tests can pass the result of Create straight in. The size is
        // checked before the first element is read. A variant from CreationTestEntry() fails at
        // that check, having no textures, and its code is not empty either.
        return variant != nullptr && variant->GetParams().m_TextureParams.size() == 1 &&
            CreationTestNameOf(variant->GetParams().m_TextureParams[0].m_NameID) == "_RecordTex" && variant->GetCode().empty();
    }
    size_t CountWarnings(const LogCapture& capture, const char* message) const
    {
        size_t count = 0;
        // The whole text, the warning type and the owner's id must all match. A message logged as
        // an error, or with one word changed, lowers the count.
        for (const CapturedLogEntry& entry : capture.Entries())
            if (entry.message == message && entry.type == kLogTypeWarning && entry.instanceID == kCreationTestInstanceID)
                ++count;
        return count;
    }

    ShaderProgramBlob m_Blob;
    ShaderProgramOwner m_Owner;
    SerializedSubProgram m_Record;
    PropertyNameSet m_UsedNames;
    std::vector<ShaderProgram*> m_Variants;
};

TEST_F(ShaderProgramCreationTest, ATierOrRequirementTheDeviceLacksGivesNoVariantAndNoMessage)
{
    struct Case
    {
        int32_t tier;
        int32_t requirements;
        bool made;
    };
    // Requirements must be a subset of these bits. 0x05 and 0x0F lie inside 0x0F; 0x10 lies
    // outside; 0x11 shares bit 0 but also needs bit 4, so sharing some bits is not enough.
    Caps().shaderCaps = 0x0F;
    const Case cases[] = {
        {2, 0, true}, {3, 0, true}, {7, 0, true}, {1, 0, false}, {0, 0, false}, {-1, 0, false},
        {3, 0x05, true}, {3, 0x0F, true}, {3, 0x10, false}, {2, 0x11, false},
    };
    // One capture spans all ten cases, so a message from any of the five refused records fails the
    // check after the loop.
    LogCapture capture;
    for (const Case& c : cases)
    {
        m_Record.m_ShaderHardwareTier = c.tier;
        m_Record.m_ShaderRequirements = c.requirements;
        EXPECT_EQ(Create() != nullptr, c.made) << "tier " << c.tier << " requirements " << c.requirements;
    }
    EXPECT_TRUE(capture.Empty());
}

TEST_F(ShaderProgramCreationTest, AProgramTypeTheDeviceDoesNotRunGivesNoVariant)
{
    // The record's own type, with and without a blob entry, and the entry's type.
    m_Record.m_GpuProgramType = 5;
    // No blob index is set yet, so the record's own type is all that can refuse here.
    EXPECT_EQ(Create(), nullptr);
    UseBlob({WriteSubProgramBlobEntry(CreationTestEntry())});
    // The entry has the accepted type, yet the record's type 5 still refuses: an entry does not
    // override a type that the record states.
    EXPECT_EQ(Create(), nullptr);
    SubProgramBlobDescription otherType = CreationTestEntry();
    otherType.type = 25;
    // Zero states no type, which leaves the decision to the entry: type 25 is refused here, and
    // the accepted type below gives a variant.
    m_Record.m_GpuProgramType = 0;
    UseBlob({WriteSubProgramBlobEntry(otherType)});
    EXPECT_EQ(Create(), nullptr);
    // A record that states no type takes its entry's.
    UseBlob({WriteSubProgramBlobEntry(CreationTestEntry())});
    ShaderProgram* variant = Create();
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->GetGpuProgramType(), kProgramTestGpuProgramType);
}

TEST_F(ShaderProgramCreationTest, ARecordWithoutABlobEntryIsTheVariant)
{
    // The rest of the test depends on the fixture leaving the record without an entry. With an
    // index set, the variant could come from the blob or bring a warning.
    ASSERT_EQ(m_Record.m_BlobIndex, kNoShaderBlobIndex);
    // Keyword 77 lies past the first 64 bits and keyword 3 within them, so copying only part of
    // the set would show.
    m_Record.m_KeywordBits = ProgramTestKeywords({3, 77});
    ShaderProgram* variant = Create();
    ASSERT_TRUE(IsFromRecord(variant));
    EXPECT_EQ(variant->GetName(), "Test/Blob");
    EXPECT_EQ(variant->GetKeywords(), ProgramTestKeywords({3, 77}));
    // Creating a variant does not make its device program; that waits for EnsureGpuProgram or for
    // the set that chooses it.
    EXPECT_EQ(variant->GetGpuProgram(), nullptr);
    const dynamic_array<int32_t>& used = m_UsedNames.GetNames();
    // binary_search needs ascending ids, so this check relies on the name set keeping its list
    // sorted, whatever order the names were added in.
    EXPECT_TRUE(std::binary_search(used.begin(), used.end(), CreationTestName("_RecordTex")));
}

TEST_F(ShaderProgramCreationTest, AMissingEntryIsReportedOffTheNullDeviceAndTheRecordServes)
{
    {
        LogCapture capture;
        m_Record.m_BlobIndex = 0; // the blob is empty
        EXPECT_TRUE(IsFromRecord(Create()));
        // The blob now has one entry, at index 0, so index 1 is just past the end. The index stays
        // 1 for the next step, where the owner has no blob at all.
        UseBlob({WriteSubProgramBlobEntry(CreationTestEntry())}, 1);
        EXPECT_TRUE(IsFromRecord(Create()));
        m_Owner.blob = nullptr;
        EXPECT_TRUE(IsFromRecord(Create()));
        // All three cases log the same text and all three count, so this warning is repeated for
        // each creation, unlike the limit warnings.
        EXPECT_EQ(CountWarnings(capture, kCreationTestNotFound), 3u);
    }
    NullGfxDevice nullDevice;
    // Both the main and the executing device are swapped, and both must be put back below.
    SetGfxDevice(&nullDevice);
    SetExecutingGfxDevice(&nullDevice);
    LogCapture capture;
    // Calls the function directly, because Create would put the variant on the list that TearDown
    // hands to m_Device, while this one must go back to nullDevice. It also shows that a null name
    // set is accepted.
    ShaderProgram* variant = CreateShaderProgram(m_Record, nullptr, m_Owner);
    EXPECT_TRUE(IsFromRecord(variant));
    EXPECT_FALSE(capture.Contains("Failed to find expected binary shader data"));
    nullDevice.DestroySubProgram(variant);
    // nullDevice is a local, so leaving it set would leave pointers to a dead object for TearDown
    // and later tests. Only EXPECT checks stand between the swap and this line; an ASSERT there
    // could leave the test before the devices are restored.
    SetGfxDevice(&m_Device);
    SetExecutingGfxDevice(&m_Device);
}

// Entry bytes cut or changed so that some field does not fit.
struct DamagedEntryCase
{
    const char* what;
    std::vector<uint8_t> bytes;
};

// Takes the bytes by value, so the caller's whole entry survives for the next case. The size must
// be below the entry's: a larger one would append zero bytes instead of cutting.
std::vector<uint8_t> CreationTestCut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Overwrites four bytes in a copy, so offset + 4 must not pass the end. The cases use offset 0 for
// the first header word and 28 for a length.
std::vector<uint8_t> CreationTestWithWord(std::vector<uint8_t> bytes, size_t offset, uint32_t word)
{
    std::memcpy(bytes.data() + offset, &word, 4);
    return bytes;
}

TEST_F(ShaderProgramCreationTest, ADamagedEntryIsReportedAndTheRecordServes)
{
    // Layout: six header words (24 bytes), the keyword count at 24, the first keyword's length at
    // 28 and its text from 32; without keywords the code length is at 28 and the code from 32.
    SubProgramBlobDescription keyword = CreationTestEntry();
    keyword.keywords = {"RED_ON"};
    const std::vector<uint8_t> withKeyword = WriteSubProgramBlobEntry(keyword);
    const std::vector<uint8_t> nineBytesOfCode = WriteSubProgramBlobEntry(CreationTestEntry("123456789"));
    // "RED_ON" starts at 32, so a cut at 35 leaves three of its six bytes. Nine bytes of code fill
    // 32 to 40 and are padded to 44: a cut at 36 leaves four of them, and one at 42 keeps all the
    // code but only one of three padding bytes. For the huge lengths, 0xFFFFFFFD + 3 is 0 in 32
    // bits, and 0xFFFFFFFF + 3 is 2, which rounds down to 0; either would look like an empty text
    // that fits.
    const DamagedEntryCase cases[] = {
        {"ends inside a keyword", CreationTestCut(withKeyword, 35)},
        {"ends inside the code", CreationTestCut(nineBytesOfCode, 36)},
        {"ends inside the code's padding", CreationTestCut(nineBytesOfCode, 42)},
        {"ends before the binding count", CreationTestCut(nineBytesOfCode, nineBytesOfCode.size() - 4)},
        {"ends inside the header", CreationTestCut(nineBytesOfCode, 20)},
        {"a wrong magic", CreationTestWithWord(nineBytesOfCode, 0, 0x0C044F33u)},
        // Lengths whose rounding up to four passes 32 bits must not wrap to a length that fits.
        {"a keyword of 0xFFFFFFFD bytes", CreationTestWithWord(withKeyword, 28, 0xFFFFFFFDu)},
        {"a keyword of 0xFFFFFFFE bytes", CreationTestWithWord(withKeyword, 28, 0xFFFFFFFEu)},
        {"a keyword of 0xFFFFFFFF bytes", CreationTestWithWord(withKeyword, 28, 0xFFFFFFFFu)},
        {"code of 0xFFFFFFFD bytes", CreationTestWithWord(nineBytesOfCode, 28, 0xFFFFFFFDu)},
        {"code of 0xFFFFFFFF bytes", CreationTestWithWord(nineBytesOfCode, 28, 0xFFFFFFFFu)},
    };
    for (const DamagedEntryCase& c : cases)
    {
        // A new capture for each case makes the expected count 1 per case. As the text is the same
        // each time, the failure must be reported on every creation, not just the first.
        LogCapture capture;
        UseBlob({c.bytes});
        EXPECT_TRUE(IsFromRecord(Create())) << c.what;
        EXPECT_EQ(CountWarnings(capture, kCreationTestLoadFailed), 1u) << c.what;
    }
    // The undamaged entries are variants of their own.
    for (const std::vector<uint8_t>& whole : {withKeyword, nineBytesOfCode})
    {
        // The counterpart to the cases above: the same bytes without damage load silently, so it
        // is the damage, not the layout, that made the record serve.
        LogCapture capture;
        UseBlob({whole});
        ShaderProgram* variant = Create();
        ASSERT_NE(variant, nullptr);
        EXPECT_FALSE(IsFromRecord(variant));
        EXPECT_TRUE(capture.Empty());
    }
}

TEST_F(ShaderProgramCreationTest, AnEntryBecomesTheVariantWithItsCodeKeywordsAndChannels)
{
    SubProgramBlobDescription entry = CreationTestEntry("void main(){}");
    entry.keywords = {"RED_ON", "POINT"};
    // Each pair is a channel and its target. Targets count from 12, so channel 3 with 12 maps to 0
    // and channel 5 with 27 maps to 15. Targets 0 and 5 lie below 12 and 0xFFFFFFFF is no target,
    // so channels 0, 1 and 2 stay at -1.
    entry.channels = {{0, 0}, {3, 12}, {5, 27}, {1, 5}, {2, 0xFFFFFFFFu}};
    entry.sourceMask = 1u << 9;
    UseBlob({WriteSubProgramBlobEntry(entry)});
    ShaderProgram* variant = Create();
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(std::string(variant->GetCode().begin(), variant->GetCode().end()), "void main(){}");
    // The indices come from the registry by name, so the test does not depend on which numbers
    // these keywords were given.
    EXPECT_EQ(variant->GetKeywords(), ProgramTestKeywords({GetShaderKeywordIndex("RED_ON"), GetShaderKeywordIndex("POINT")}));
    EXPECT_TRUE(variant->GetParams().m_TextureParams.empty()) << "nothing of the record is taken";
    const int32_t expectedRemap[kShaderProgramChannelCount] = {-1, -1, -1, 0, -1, 15, -1, -1};
    for (int32_t channel = 0; channel < kShaderProgramChannelCount; ++channel)
        EXPECT_EQ(variant->GetChannelRemap(channel), expectedRemap[channel]) << channel;
    // 0x2F is bits 0, 1, 2, 3 and 5: every channel listed counts as read, even those whose remap
    // is -1. The entry's sourceMask is added to them, giving 0x22F.
    EXPECT_EQ(variant->GetChannelMask(), (1u << 9) | 0x2Fu);

    // A variant that reads no channel at all still counts the position.
    UseBlob({WriteSubProgramBlobEntry(CreationTestEntry())});
    EXPECT_EQ(Create()->GetChannelMask(), 1u);
}

TEST_F(ShaderProgramCreationTest, BlockZeroIsLooseAndLaterBlocksAreConstantBuffersAnnouncedRoundedTo16)
{
    SubProgramBlobDescription entry = CreationTestEntry();
    // Place in the list decides, not name or size: "Globals" has 64 bytes and still becomes no
    // buffer. Sizes round up to the next multiple of 16, so 20 becomes 32, 33 becomes 48, and 0
    // stays 0. A 1 in the fifth place of a value makes it count as a matrix.
    entry.groups = {
        {"Globals", 64, {{"_LooseColor", 0, 1, 4, 0, 0, 16}, {"_LooseMatrix", 0, 4, 4, 1, 0, 32}}},
        {"PerDraw", 20, {{"_DrawMatrix", 0, 3, 4, 1, 2, 16}, {"_DrawScale", 0, 1, 1, 0, 0, 0}}},
        {"Empty", 0, {}},
        {"Bound", 33, {}},
    };
    // Kind 1 ties a block to a bind index by name. "Bound" appears twice, with 3 and then 9, and
    // ends at 9; "Empty" has no binding and stays at -1.
    entry.bindings = {{"Bound", 1, 3, 0}, {"PerDraw", 1, 5, 0}, {"Bound", 1, 9, 0}};
    UseBlob({WriteSubProgramBlobEntry(entry)});
    // Drops the calls recorded so far, so the announcements counted below all come from this one
    // creation.
    m_Device.GetTrace().Clear();
    ShaderProgram* variant = Create();
    ASSERT_NE(variant, nullptr);
    const GpuProgramParameters& params = variant->GetParams();

    ASSERT_EQ(params.m_ValueParams.size(), 2u);
    EXPECT_EQ(params.m_VectorCount, 1);
    EXPECT_EQ(params.m_MatrixCount, 1);
    struct BufferExpectation
    {
        const char* name;
        int32_t size;
        int32_t bindIndex;
        size_t values;
    };
    // The buffers follow the order of the blocks, not that of the bindings, and the announcements
    // come in the same order, so one index serves both lists below.
    const BufferExpectation expected[] = {{"PerDraw", 32, 5, 2}, {"Empty", 0, -1, 0}, {"Bound", 48, 9, 0}};
    ASSERT_EQ(params.m_ConstantBuffers.size(), 3u);
    std::vector<std::string> announced;
    for (const TracedGfxCall& call : m_Device.GetTrace().GetCalls())
        if (call.slot == kProgramTestUpdateConstantBufferSlot)
            announced.push_back(call.arguments);
    ASSERT_EQ(announced.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const ConstantBuffer& buffer = params.m_ConstantBuffers[i];
        EXPECT_EQ(CreationTestNameOf(buffer.m_NameID), expected[i].name);
        EXPECT_EQ(buffer.m_Size, expected[i].size) << expected[i].name;
        EXPECT_EQ(buffer.m_BindIndex, expected[i].bindIndex) << expected[i].name << ": the last binding of the name wins";
        EXPECT_EQ(buffer.m_ValueParams.size(), expected[i].values) << expected[i].name;
        EXPECT_EQ(buffer.m_Kind, kConstantBufferOrdinary);
        // Each buffer is announced by id and rounded size with no data, including "Empty" with
        // size 0.
        EXPECT_EQ(announced[i], std::to_string(buffer.m_NameID) + ", " + std::to_string(expected[i].size) + ", null");
    }
    EXPECT_EQ(params.m_ConstantBuffers[0].m_MatrixCount, 1);
    EXPECT_EQ(params.m_ConstantBuffers[0].m_ScalarCount, 1);
}

TEST_F(ShaderProgramCreationTest, OnlyNamesStartingWithTheWholeInstancingPrefixArePerInstance)
{
    // The last three names each miss in one way: one letter short, a different case in the first
    // letter, and the prefix present but not at the start.
    const std::pair<const char*, int32_t> names[] = {
        {"QueltInstancingPerDraw", kConstantBufferInstancing},
        {"QueltInstancing", kConstantBufferInstancing},
        {"QueltInstancin", kConstantBufferOrdinary},
        {"queltInstancingPerDraw", kConstantBufferOrdinary},
        {"MyQueltInstancing", kConstantBufferOrdinary},
    };
    for (const auto& [name, kind] : names)
    {
        SubProgramBlobDescription entry = CreationTestEntry();
        // The first block only fills place zero, whose values are loose. The block under test must
        // come second to become a constant buffer, and it is then the only one.
        entry.groups = {{"", 0, {}}, {name, 16, {{"_Value", 0, 1, 4, 0, 0, 0}}}};
        UseBlob({WriteSubProgramBlobEntry(entry)});
        ShaderProgram* variant = Create();
        ASSERT_NE(variant, nullptr);
        ASSERT_EQ(variant->GetParams().m_ConstantBuffers.size(), 1u);
        EXPECT_EQ(variant->GetParams().m_ConstantBuffers[0].m_Kind, kind) << name;
    }
}

TEST_F(ShaderProgramCreationTest, BindingsBecomeTexturesBuffersTargetsAndSamplers)
{
    // Leaves room for the one target bound below; a count above this limit would give no variant
    // at all.
    Caps().maxRandomWriteTargets = 4;
    SubProgramBlobDescription entry = CreationTestEntry();
    // The second value is the kind: 0 texture, 2 buffer, 3 random write target, 4 sampler. For a
    // texture, the last word holds the dimension in its low byte and the sampler above it: 3 * 256
    // + 2 is sampler 3, dimension 2. In 0xFFFFFF02 the upper 24 bits are all ones, which reads as
    // sampler -1.
    entry.bindings = {
        {"_NoSampler", 0, 1, 0xFFFFFF02u},
        {"_WithSampler", 0, 2, 3u * 256u + 2u},
        {"_Cube", 0, 4, 0xFFFFFF04u},
        {"_Data", 2, 6, 0},
        {"_Target", 3, 7, 11},
        {"sampler_Linear", 4, 8, 0xABCDu},
        {"_Ignored", 9, 1, 1},
    };
    UseBlob({WriteSubProgramBlobEntry(entry)});
    ShaderProgram* variant = Create();
    ASSERT_NE(variant, nullptr);
    const GpuProgramParameters& params = variant->GetParams();
    struct TextureExpectation
    {
        const char* name;
        int32_t index, sampler, dimension;
    };
    const TextureExpectation textures[] = {{"_NoSampler", 1, -1, 2}, {"_WithSampler", 2, 3, 2}, {"_Cube", 4, -1, 4}};
    // The exact sizes here and below also show that "_Ignored", whose kind 9 is not known, lands
    // in none of the four lists and does not make the entry fail.
    ASSERT_EQ(params.m_TextureParams.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(CreationTestNameOf(params.m_TextureParams[i].m_NameID), textures[i].name);
        EXPECT_EQ(params.m_TextureParams[i].m_Index, textures[i].index) << textures[i].name;
        EXPECT_EQ(params.m_TextureParams[i].m_SamplerIndex, textures[i].sampler) << textures[i].name;
        EXPECT_EQ(params.m_TextureParams[i].m_Dimension, textures[i].dimension) << textures[i].name;
    }
    ASSERT_EQ(params.m_BufferParams.size(), 1u);
    EXPECT_EQ(params.m_BufferParams[0].m_Index, 6);
    EXPECT_EQ(params.m_BufferParams[0].m_CounterIndex, -1);
    ASSERT_EQ(params.m_UAVParams.size(), 1u);
    EXPECT_EQ(params.m_UAVParams[0].m_Index, 7);
    // For a target the last word is kept whole as the original index, and for a sampler as its
    // state; only textures split it.
    EXPECT_EQ(params.m_UAVParams[0].m_OriginalIndex, 11);
    ASSERT_EQ(params.m_SamplerParams.size(), 1u);
    EXPECT_EQ(params.m_SamplerParams[0].m_BindPoint, 8u);
    EXPECT_EQ(params.m_SamplerParams[0].m_SamplerState, 0xABCDu);
    const dynamic_array<int32_t>& used = m_UsedNames.GetNames();
    for (const char* name : {"_NoSampler", "_WithSampler", "_Cube", "_Data", "_Target"})
        EXPECT_TRUE(std::binary_search(used.begin(), used.end(), CreationTestName(name))) << name;
}

TEST_F(ShaderProgramCreationTest, MoreTexturesOrTargetsThanTheDeviceAllowsWarnOnceAndGiveNoVariant)
{
    Caps().maxTextureParameters = 8;
    Caps().maxRandomWriteTargets = 2;
    // Builds an entry with `count` bindings of one kind, each with its own name and index, so that
    // nothing can be merged and the count is exact.
    const auto withBindings = [](uint32_t kind, int count) {
        SubProgramBlobDescription entry = CreationTestEntry();
        for (int i = 0; i < count; ++i)
            entry.bindings.push_back({"_Slot" + std::to_string(i), kind, uint32_t(i), 0xFFFFFF02u});
        return WriteSubProgramBlobEntry(entry);
    };
    LogCapture capture;
    // One blob holds all four entries, and the loop moves only m_BlobIndex: 0 and 2 are exactly at
    // their limit, 1 and 3 are one above it.
    UseBlob({withBindings(0, 8), withBindings(0, 9), withBindings(3, 2), withBindings(3, 3)});
    const char* const textureWarning =
        "Shader 'Test/Blob' uses 9 texture parameters, more than the 8 supported by the current graphics device.";
    const char* const targetWarning =
        "Shader 'Test/Blob' uses 3 random write textures, more than the 2 supported by the current graphics device.";
    struct Case
    {
        uint32_t entry;
        bool made;
    };
    // Each entry above its limit is tried twice. Both tries must give null, but only the first may
    // warn, which is why the counts below are 1. The texture warning does not silence the one for
    // targets.
    for (const Case& c : {Case {0, true}, Case {1, false}, Case {1, false}, Case {2, true}, Case {3, false}, Case {3, false}})
    {
        m_Record.m_BlobIndex = c.entry;
        EXPECT_EQ(Create() != nullptr, c.made) << "entry " << c.entry;
    }
    EXPECT_EQ(CountWarnings(capture, textureWarning), 1u);
    EXPECT_EQ(CountWarnings(capture, targetWarning), 1u);
}

TEST_F(ShaderProgramCreationTest, ASetHoldsTheUsableVariantsInOrderAndMakesOnlyTheFirstProgram)
{
    dynamic_array<SerializedSubProgram> records;
    // The records name no blob entry, so their own code is used. The pointer from emplace_back is
    // used only until the next add, as growing the array may move its elements. The keyword marks
    // each record so that it can be recognised in the set.
    const auto add = [&](int32_t tier, const std::string& code, int32_t keyword) {
        SerializedSubProgram* record = records.emplace_back();
        record->m_ShaderHardwareTier = tier;
        record->m_GpuProgramType = kProgramTestGpuProgramType;
        record->m_Code.resize_uninitialized(code.size());
        std::memcpy(record->m_Code.data(), code.data(), code.size());
        record->m_KeywordBits = ProgramTestKeywords({keyword});
    };
    // Tier 0 is below the active tier 2, so this record gives no variant and the one with keyword
    // 51 takes place 0. Among usable records the order given counts: tier 3 stays ahead of tier 2.
    add(0, "other tier", 50);
    add(3, "first", 51);
    add(2, "second", 52);
    ShaderProgramSet* set = CreateShaderProgramSet(records, 1, 7, &m_UsedNames, m_Owner);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetStage(), 1);
    EXPECT_EQ(set->GetGpuProgramID(), 7);
    EXPECT_TRUE(set->IsSupported());
    ASSERT_EQ(set->GetVariantCount(), 2u);
    EXPECT_EQ(set->GetVariantKeywords(0), ProgramTestKeywords({51}));
    EXPECT_NE(set->GetVariant(0)->GetGpuProgram(), nullptr);
    EXPECT_TRUE(set->GetVariant(0)->GetCode().empty()) << "the code goes once the program exists";
    EXPECT_EQ(set->GetVariant(1)->GetGpuProgram(), nullptr);
    // "second" is six bytes. The code must stay until the variant's own program is made from it.
    EXPECT_EQ(set->GetVariant(1)->GetCode().size(), 6u);
    set->Release();

    // A first variant whose program is unusable is left out and recorded; the next waits.
    records[1].m_Code.resize_uninitialized(11);
    // Replaces "first" with a text for which the test device makes an unusable program.
    std::memcpy(records[1].m_Code.data(), "unsupported", 11);
    set = CreateShaderProgramSet(records, 0, -1, nullptr, m_Owner);
    ASSERT_EQ(set->GetVariantCount(), 1u);
    EXPECT_EQ(set->GetVariantKeywords(0), ProgramTestKeywords({52}));
    // The search for a first program does not go on to this variant; it keeps waiting, as the
    // second one did above.
    EXPECT_EQ(set->GetVariant(0)->GetGpuProgram(), nullptr);
    {
        // The list is shared, so it is read under the set's lock. The inner scope matters: the
        // lock belongs to the set and must be let go before Release destroys it.
        ReadWriteSpinLock::ReadScope read(set->GetUnsupportedLock());
        ASSERT_EQ(set->GetUnsupportedKeywordSets().size(), 1u);
        EXPECT_EQ(set->GetUnsupportedKeywordSets()[0], ProgramTestKeywords({51}));
    }
    set->Release();

    // No usable record: a set that offers nothing.
    set = CreateShaderProgramSet(dynamic_array<SerializedSubProgram>(), 2, -1, nullptr, m_Owner);
    // An empty list still gives a set rather than null, so callers ask the set whether it offers
    // anything.
    EXPECT_FALSE(set->IsOffered());
    EXPECT_FALSE(set->IsSupported());
    set->Release();
}
} // namespace
