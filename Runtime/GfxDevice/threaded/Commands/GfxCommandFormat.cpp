/*
 * Carries the multi-part elements of the command stream, render passes and patch sections, and
 * lets a checker run through any command's payload without executing it. Each writer has a reader
 * that takes the same items in the same order, so the two must change together. Counts read from
 * the stream are bounded before they size a read or an array. The patch reader also depends on the
 * installed block operations, which tell it how many bytes each section has.
 */
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"

namespace
{
// Not owned here: the pointer is kept as given, so the operations must outlive their use.
const GfxRecordedBlockOps* g_RecordedBlockOps = nullptr;

// Attachments are copied to and from the stream as raw memory, so this size is part of the
// stream's layout.
constexpr uint32_t kRenderPassAttachmentBytes = 40;
static_assert(sizeof(RenderPassAttachment) == kRenderPassAttachmentBytes, "attachments travel as 40-byte records");

// A render pass never has more sub-passes than colour targets plus one per input read; anything
// beyond this comes from no writer.
constexpr uint64_t kMaxStreamedSubPasses = 64;
constexpr uint64_t kMaxStreamedAttachmentIndices = 64;
constexpr uint64_t kMaxStreamedAttachments = 64;

class DroppingSink final : public GfxStreamedSink
{
public:
    void* GetStreamedDestination(GfxCommandReader&, uint32_t, uint64_t) override { return nullptr; }
};

void WriteIndexList(GfxCommandWriter& writer, const dynamic_array<int32_t>& indices)
{
    // The count is a 64-bit item and the indices follow as raw bytes: three indices take 8 + 12
    // bytes.
    writer.WriteU64(indices.size());
    writer.WriteBytes(indices.data(), indices.size() * 4);
}

bool ReadIndexList(GfxCommandReader& reader, dynamic_array<int32_t>& indices)
{
    uint64_t count = 0;
    if (!reader.ReadU64(count))
        return false;
    // Checked before the count sizes anything, so at most 64 * 4 = 256 bytes are asked for.
    if (count > kMaxStreamedAttachmentIndices)
    {
        reader.Fail("a sub-pass names more attachments than a render pass holds");
        return false;
    }
    if (count == 0)
        return true;
    const void* bytes = reader.ReadBytes(count * 4);
    if (bytes == nullptr || !indices.resize_uninitialized(size_t(count)))
        return false;
    // The bytes lie in the queue and its space goes back to the writer on release, so the list
    // takes its own copy.
    memcpy(indices.data(), bytes, size_t(count) * 4);
    return true;
}
} // namespace

void SetGfxRecordedBlockOps(const GfxRecordedBlockOps* ops)
{
    g_RecordedBlockOps = ops;
}

const GfxRecordedBlockOps* GetGfxRecordedBlockOps()
{
    return g_RecordedBlockOps;
}

GfxStreamedSink& GetGfxDroppingSink()
{
    static DroppingSink sink;
    return sink;
}

void WriteGfxRenderPass(GfxCommandWriter& writer, const RenderPassSetup& setup)
{
    writer.WriteU64(setup.subPasses.size());
    for (const RenderSubPass& subPass : setup.subPasses)
    {
        WriteIndexList(writer, subPass.inputAttachments);
        WriteIndexList(writer, subPass.colorAttachments);
        writer.WriteByte(subPass.readOnlyDepth);
    }
    writer.WriteU64(setup.attachments.size());
    // With no attachments no item is written at all, and the reader skips the item on a count of 0
    // too. Three attachments make one item of 120 bytes aligned to 8.
    if (!setup.attachments.empty())
        writer.WriteRecord(setup.attachments.data(), uint32_t(setup.attachments.size() * kRenderPassAttachmentBytes), 8);
    writer.WriteI32(setup.depthAttachment);
}

bool ReadGfxRenderPass(GfxCommandReader& reader, RenderPassSetup& setup)
{
    uint64_t subPassCount = 0;
    if (!reader.ReadU64(subPassCount))
        return false;
    if (subPassCount > kMaxStreamedSubPasses)
    {
        reader.Fail("a render pass has more sub-passes than any writer sends");
        return false;
    }
    // ReadIndexList leaves a list untouched for a count of 0, so the sub-passes must start out
    // empty, also when the caller reuses a setup.
    setup.subPasses.clear();
    if (!setup.subPasses.resize_initialized(size_t(subPassCount)))
        return false;
    for (RenderSubPass& subPass : setup.subPasses)
    {
        if (!ReadIndexList(reader, subPass.inputAttachments) || !ReadIndexList(reader, subPass.colorAttachments) ||
            !reader.ReadByte(subPass.readOnlyDepth))
            return false;
    }
    uint64_t attachmentCount = 0;
    if (!reader.ReadU64(attachmentCount))
        return false;
    if (attachmentCount > kMaxStreamedAttachments)
    {
        reader.Fail("a render pass has more attachments than any writer sends");
        return false;
    }
    setup.attachments.clear();
    if (attachmentCount != 0)
    {
        const void* records = reader.Read(attachmentCount * kRenderPassAttachmentBytes, 8);
        if (records == nullptr || !setup.attachments.resize_uninitialized(size_t(attachmentCount)))
            return false;
        memcpy(setup.attachments.data(), records, size_t(attachmentCount) * kRenderPassAttachmentBytes);
    }
    return reader.ReadI32(setup.depthAttachment);
}

void WriteGfxPatchSections(GfxCommandWriter& writer, const GfxPatchSections& sections)
{
    for (int section = 0; section < GfxPatchSections::kSectionCount; ++section)
        writer.WriteBytes(sections.data[section], sections.bytes[section]);
}

bool ReadGfxPatchSections(GfxCommandReader& reader, const void* block, GfxPatchSections& sections)
{
    // Sections that are absent from the stream keep a null address and 0 bytes.
    sections = GfxPatchSections();
    if (block == nullptr || g_RecordedBlockOps == nullptr || g_RecordedBlockOps->getPatchSectionSizes == nullptr)
        return !reader.HasFailed();
    // The sizes come from the block and not from the stream. The writer must have used the same
    // ones, or every later item would be read from the wrong position.
    g_RecordedBlockOps->getPatchSectionSizes(block, sections.bytes);
    for (int section = 0; section < GfxPatchSections::kSectionCount; ++section)
    {
        if (sections.bytes[section] == 0)
            continue;
        // The address points into the stream, so it must be used before the reader releases that
        // space.
        sections.data[section] = reader.ReadBytes(sections.bytes[section]);
        if (sections.data[section] == nullptr)
            return false;
    }
    return true;
}

namespace
{
// The render-pass payload reads into a setup the caller provides.
template<class Payload>
void AttachRenderPass(Payload& payload, RenderPassSetup& pass)
{
    // Compiles to nothing for payloads without such a field. Where it exists it must be set, since
    // the expanded reader answers false on a null pass.
    if constexpr (requires { payload.pass = &pass; })
        payload.pass = &pass;
}
} // namespace

bool ReadAndDropGfxPayload(int32_t id, GfxCommandReader& reader)
{
    switch (id)
    {
// The setup lives in the case's own scope, which keeps the payload's pointer to it valid until the
// read returns.
#define QUELT_GFX_COMMAND(commandId, name, elements) \
    case commandId: \
    { \
        Gfx##name##Payload payload; \
        RenderPassSetup pass; \
        AttachRenderPass(payload, pass); \
        return ReadGfxPayload(reader, payload, GetGfxDroppingSink()); \
    }
#define QUELT_GFX_NO_COMMAND(commandId)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
    default:
        return false;
    }
}
