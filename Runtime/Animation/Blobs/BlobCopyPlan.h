#pragma once
// What one blob write of a root did, kept so that writing the same root again is a handful of
// copies instead of a walk of its fields. A write that captures a plan records the fields the
// block's layout depends on (every pointer of the walk and the count of every array it appended),
// with the bytes they held, and which bytes of the block came from which source bytes; the other
// bytes (offsets, padding, counts of empty arrays) are kept from the block itself. While every
// recorded field still holds its bytes, the pointees lie where they lay and hold as many elements,
// so the block is the kept bytes with the source bytes copied in: the same bytes a new walk gives.
//
//     if (!plan.Matches(&memory)) { writer.Init(bytes, 0, -2); writer.CapturePlan(&plan); writer.WriteRoot(memory); }
//     if (plan.IsReady()) plan.Write(block); // else the walk's bytes
//
// A plan serves one root type: the caller keeps one per type. The checks read the root and what
// it points to, so the root must be a live record of that type when Matches is called. One thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class BlobCopyPlan
{
public:
    /// The plan's own arrays are allocated under `label`.
    explicit BlobCopyPlan(MemLabelIdentifier label = kMemDynamicArray);

    /// Forgets the captured write: Matches is false until the next capture.
    void Clear();
    /// A capture ended with a write the plan can repeat.
    bool IsReady() const { return m_Ready; }
    /// The block's size in bytes (0 before a capture).
    size_t GetSize() const { return m_Kept.size(); }
    /// True when the plan is ready for `root` (the captured root's address) and every recorded
    /// field still holds the bytes it held.
    bool Matches(const void* root) const;
    /// Writes the block into `output`, GetSize() bytes. Only after Matches gave true.
    void Write(uint8_t* output) const;

    // The capture, driven by BlobWriteTransfer.
    void BeginCapture(const void* root);
    /// A field (4 or 8 bytes: a count or a pointer) whose bytes the layout depends on.
    void AddCheck(const void* field, size_t size);
    /// `size` bytes of the source written at `position` of the block.
    void AddCopy(const void* source, uint64_t position, size_t size);
    /// The write did something a plan cannot repeat: the capture gives no plan.
    void Refuse() { m_Refused = true; }
    /// Keeps `block` (the write's output) and orders the copies; the plan is ready unless refused.
    void EndCapture(const dynamic_array<uint8_t>& block);

private:
    struct Check
    {
        const uint8_t* field;
        uint64_t bytes;
        uint32_t size;
    };
    // A run of the block copied from the source.
    struct Segment
    {
        const uint8_t* source;
        uint32_t position;
        uint32_t size;
    };

    const void* m_Root = nullptr;
    bool m_Capturing = false;
    bool m_Refused = false;
    bool m_Ready = false;
    dynamic_array<Check> m_Checks;
    dynamic_array<Segment> m_Copies;
    dynamic_array<Segment> m_Segments;
    dynamic_array<uint8_t> m_Kept;
};

namespace BlobCopyPlanRuns
{
// Most runs are a field or a few: short copies inline, without a call.
inline void CopyRun(uint8_t* to, const uint8_t* from, size_t size)
{
    if (size >= 8 && size <= 16)
    {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    }
    else if (size >= 4 && size < 8)
    {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    }
    else if (size < 4)
    {
        for (size_t i = 0; i < size; ++i)
            to[i] = from[i];
    }
    else
        std::memcpy(to, from, size);
}
} // namespace BlobCopyPlanRuns

inline BlobCopyPlan::BlobCopyPlan(MemLabelIdentifier label) : m_Checks(label), m_Copies(label), m_Segments(label), m_Kept(label) {}

inline void BlobCopyPlan::Clear()
{
    m_Root = nullptr;
    m_Capturing = m_Refused = m_Ready = false;
    m_Checks.clear();
    m_Copies.clear();
    m_Segments.clear();
    m_Kept.clear();
}

inline bool BlobCopyPlan::Matches(const void* root) const
{
    if (!m_Ready || root != m_Root)
        return false;
    // In capture order: a field is read only after the pointer that leads to its record matched.
    for (const Check& check : m_Checks)
    {
        // Whole-width loads into registers: a copy of a variable size through memory would stall
        // each compare.
        uint64_t bytes;
        if (check.size == 8)
            std::memcpy(&bytes, check.field, 8);
        else
        {
            uint32_t narrow;
            std::memcpy(&narrow, check.field, 4);
            bytes = narrow;
        }
        if (bytes != check.bytes)
            return false;
    }
    return true;
}

inline void BlobCopyPlan::Write(uint8_t* output) const
{
    // The kept bytes in one go, then the source runs over them: fewer, longer copies than
    // filling the gaps between the runs one by one.
    std::memcpy(output, m_Kept.data(), m_Kept.size());
    for (const Segment& segment : m_Segments)
        BlobCopyPlanRuns::CopyRun(output + segment.position, segment.source, segment.size);
}

inline void BlobCopyPlan::BeginCapture(const void* root)
{
    Clear();
    m_Root = root;
    m_Capturing = true;
}

inline void BlobCopyPlan::AddCheck(const void* field, size_t size)
{
    if (!m_Capturing)
        return;
    if (field == nullptr || (size != 4 && size != 8))
    {
        m_Refused = true;
        return;
    }
    Check check{static_cast<const uint8_t*>(field), 0, uint32_t(size)};
    std::memcpy(&check.bytes, field, size);
    if (!m_Checks.push_back(check))
        m_Refused = true;
}

inline void BlobCopyPlan::AddCopy(const void* source, uint64_t position, size_t size)
{
    if (!m_Capturing || size == 0)
        return;
    if (position > UINT32_MAX || size > UINT32_MAX - position)
    {
        m_Refused = true;
        return;
    }
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (!m_Copies.empty())
    {
        // Consecutive fields of one record are consecutive on both sides: one run.
        Segment& last = m_Copies.back();
        if (last.position + uint64_t(last.size) == position && last.source + last.size == from)
        {
            last.size += uint32_t(size);
            return;
        }
    }
    if (!m_Copies.push_back(Segment{from, uint32_t(position), uint32_t(size)}))
        m_Refused = true;
}

inline void BlobCopyPlan::EndCapture(const dynamic_array<uint8_t>& block)
{
    if (!m_Capturing)
        return;
    m_Capturing = false;
    if (m_Refused || block.size() > UINT32_MAX)
        return;
    if (!m_Kept.resize_uninitialized(block.size()))
        return;
    if (!block.empty())
        std::memcpy(m_Kept.data(), block.data(), block.size());
    // A pointee is appended before its owner's next field is written: in block order the runs
    // interleave, so they are sorted and joined where they meet.
    std::sort(m_Copies.begin(), m_Copies.end(), [](const Segment& a, const Segment& b) { return a.position < b.position; });
    uint64_t at = 0;
    for (const Segment& copy : m_Copies)
    {
        if (copy.position < at || uint64_t(copy.position) + copy.size > m_Kept.size())
            return; // two writes of one byte, or past the block: nothing a plan can repeat
        Segment* last = m_Segments.empty() ? nullptr : &m_Segments.back();
        if (last != nullptr && last->position + last->size == copy.position &&
            last->source + last->size == copy.source)
            last->size += copy.size;
        else if (!m_Segments.push_back(copy))
            return;
        at = uint64_t(copy.position) + copy.size;
    }
    m_Copies.clear();
    m_Ready = true;
}
