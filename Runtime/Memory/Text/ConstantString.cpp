#include "Runtime/Memory/Text/ConstantString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

// A counted block: the count, the label it was allocated with, then the text and its NUL. The
// handle points at the text, so the header sits 8 bytes before it.
namespace
{
constexpr size_t kConstantStringHeaderSize = 8;
constexpr size_t kConstantStringBlockAlignment = 16;

struct ConstantStringHeader
{
    int32_t m_RefCount;
    MemLabelIdentifier m_Label;
};
static_assert(sizeof(ConstantStringHeader) == kConstantStringHeaderSize, "the text follows the header directly");

CommonStringTable* g_CommonStringTable = nullptr;

void CreateGlobalCommonStringTable(void*)
{
    if (g_CommonStringTable == nullptr)
        g_CommonStringTable = CreateCommonStringTable(kMemString);
}

void DestroyGlobalCommonStringTable(void*)
{
    // Unpublished first: a lookup after this finds no table rather than freed buckets.
    CommonStringTable* table = g_CommonStringTable;
    g_CommonStringTable = nullptr;
    DestroyCommonStringTable(table);
}

RegisterRuntimeInitializeAndCleanup g_CommonStringTableRegistration(
    &CreateGlobalCommonStringTable, &DestroyGlobalCommonStringTable, 0, nullptr);

ConstantStringHeader* ConstantStringHeaderOf(const char* text)
{
    return reinterpret_cast<ConstantStringHeader*>(const_cast<char*>(text) - kConstantStringHeaderSize);
}

bool IsCountedConstantText(const char* text)
{
    return text != nullptr && !IsTypeTreeCommonString(text);
}

void RetainConstantText(const char* text)
{
    if (IsCountedConstantText(text))
        std::atomic_ref<int32_t>(ConstantStringHeaderOf(text)->m_RefCount).fetch_add(1, std::memory_order_relaxed);
}

void ReleaseConstantText(const char* text)
{
    if (!IsCountedConstantText(text))
        return;
    ConstantStringHeader* header = ConstantStringHeaderOf(text);
    // acq_rel: every use of the text on other threads happens before the block is freed.
    if (std::atomic_ref<int32_t>(header->m_RefCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeMemory(header, header->m_Label);
}

// A new block holding a copy of the text, count 1; null when the allocation fails.
const char* CreateCountedConstantText(const char* text, MemLabelIdentifier label)
{
    const size_t length = std::strlen(text);
    void* block = AllocateMemory(length + kConstantStringHeaderSize + 1, kConstantStringBlockAlignment, label,
        kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    ConstantStringHeader* header = static_cast<ConstantStringHeader*>(block);
    header->m_RefCount = 1;
    header->m_Label = label;
    char* copy = static_cast<char*>(block) + kConstantStringHeaderSize;
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

ConstantString::ConstantString(const char* text, MemLabelIdentifier label) : m_Text(nullptr)
{
    AssignText(text, label);
}

ConstantString::ConstantString(const ConstantString& other) : m_Text(other.m_Text)
{
    RetainConstantText(m_Text);
}

ConstantString::~ConstantString()
{
    Release();
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    Assign(other);
    return *this;
}

const char* ConstantString::Lookup(const CommonStringTable* table, const char* text)
{
    if (text == nullptr || IsTypeTreeCommonString(text))
        return text;
    if (table == nullptr)
        return nullptr;
    const uint32_t hash = HashCommonString(text);
    const dynamic_array<CommonStringEntry>& bucket = table->m_Buckets[hash % kCommonStringBucketCount];
    for (const CommonStringEntry& entry : bucket)
    {
        if (entry.m_Hash == hash && std::strcmp(entry.m_Text, text) == 0)
            return entry.m_Text;
    }
    return nullptr;
}

void ConstantString::AssignText(const char* text, MemLabelIdentifier label)
{
    if (text == nullptr)
    {
        Release();
        return;
    }
    // The new text is settled before the old one is released: `text` may live in our own block.
    const char* newText = Lookup(GetCommonStringTable(), text);
    if (newText == nullptr)
        newText = CreateCountedConstantText(text, label);
    ReleaseConstantText(m_Text);
    m_Text = newText;
}

void ConstantString::AssignText(const char* text)
{
    AssignText(text, kMemString);
}

void ConstantString::Assign(const ConstantString& other)
{
    if (other.m_Text == m_Text)
        return;
    ReleaseConstantText(m_Text);
    m_Text = other.m_Text;
    RetainConstantText(m_Text);
}

void ConstantString::AssignFrom(const ConstantString& other)
{
    Assign(other);
}

void ConstantString::Release()
{
    ReleaseConstantText(m_Text);
    m_Text = nullptr;
}

void ConstantString::Clear()
{
    Release();
    // The block's own empty text: static, so it is never counted or freed.
    m_Text = GetTypeTreeCommonEmptyString();
}

const char* ConstantString::c_str() const
{
    return m_Text != nullptr ? m_Text : GetTypeTreeCommonEmptyString();
}

bool ConstantString::IsStatic() const
{
    return IsTypeTreeCommonString(m_Text);
}

bool operator==(const ConstantString& left, const ConstantString& right)
{
    if (left.GetText() == right.GetText())
        return true;
    // Built-in addresses cannot be compared by pointer alone: a pointer may sit inside a longer
    // name ("unsigned int" ends in "int").
    return std::strcmp(left.c_str(), right.c_str()) == 0;
}

bool operator==(const ConstantString& left, const char* right)
{
    return std::strcmp(left.c_str(), right != nullptr ? right : "") == 0;
}

const CommonStringTable* GetCommonStringTable()
{
    return g_CommonStringTable;
}

int32_t GetConstantStringRefCount(const ConstantString& text)
{
    if (!IsCountedConstantText(text.GetText()))
        return 0;
    return std::atomic_ref<int32_t>(ConstantStringHeaderOf(text.GetText())->m_RefCount).load(std::memory_order_relaxed);
}

MemLabelIdentifier GetConstantStringBlockLabel(const ConstantString& text)
{
    if (!IsCountedConstantText(text.GetText()))
        return static_cast<MemLabelIdentifier>(-1);
    return ConstantStringHeaderOf(text.GetText())->m_Label;
}
