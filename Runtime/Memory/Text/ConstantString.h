#pragma once
// An interned, immutable text behind a one-pointer handle, for names many objects share.
//
//     ConstantString name;
//     name.AssignText("Transform");  // points into TypeTreeCommonStrings: no allocation, no count
//     name.AssignText("MyObject");   // one counted block of length + 9 bytes under label String
//     ConstantString other = name;   // same block, count 2
//
// A built-in common name (CommonStrings.h) is never copied: the handle points into the static
// block, found through the common-string table built at start-up. Any other text is copied once
// into a block that starts with a reference count and the block's memory label; copies of the
// handle share it. Counts change atomically, so handles to one block may be copied and released on
// different threads, but one handle must not be assigned on two threads at once.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

struct CommonStringTable;

/// A shared, reference-counted or static text; null until something is assigned.
class ConstantString
{
public:
    /// A null handle.
    ConstantString() : m_Text(nullptr) {}
    /// AssignText of the text under the label.
    explicit ConstantString(const char* text, MemLabelIdentifier label = kMemString);
    /// Shares the other handle's text (one more count for a counted block).
    ConstantString(const ConstantString& other);
    /// Release.
    ~ConstantString();

    /// Assign.
    ConstantString& operator=(const ConstantString& other);

    /// The static address of a built-in name equal to `text`, `text` itself when null or already
    /// static, else null (also without a table). Never adds entries. Any thread.
    static const char* Lookup(const CommonStringTable* table, const char* text);

    /// Points at the built-in copy of `text`, or at a new counted block under `label`. `text` may be
    /// this handle's own text; a null `text` only releases. Thread owning the handle.
    void AssignText(const char* text, MemLabelIdentifier label);
    /// AssignText under label String.
    void AssignText(const char* text);
    /// Shares the other handle's text; nothing when both already hold the same pointer.
    void Assign(const ConstantString& other);
    /// The same operation as Assign, under the name the handles of serialized type names call it by.
    void AssignFrom(const ConstantString& other);
    /// Drops this handle's share (the last share frees the block) and leaves the handle null.
    void Release();
    /// Release, then points at the static empty text "".
    void Clear();

    /// The text pointer itself: null, static or inside a counted block.
    const char* GetText() const { return m_Text; }
    /// The text, with "" for a null handle.
    const char* c_str() const;
    /// True when the text lies in the built-in block (never counted or freed).
    bool IsStatic() const;
    /// True for a null handle and for "".
    bool IsEmpty() const { return m_Text == nullptr || m_Text[0] == '\0'; }

private:
    const char* m_Text;
};

/// Same bytes; a null handle equals "". Equal pointers answer without comparing bytes.
bool operator==(const ConstantString& left, const ConstantString& right);
/// The handle's text (null as "") equals the C text.
bool operator==(const ConstantString& left, const char* right);

/// The process-wide common-string table: built at start-up, read-only, null before start-up and
/// after shutdown. Any thread.
const CommonStringTable* GetCommonStringTable();

/// Diagnostics: the reference count of a counted block, 0 for null or static text. Any thread.
int32_t GetConstantStringRefCount(const ConstantString& text);
/// Diagnostics: the label a counted block was allocated with, -1 for null or static text. Any thread.
MemLabelIdentifier GetConstantStringBlockLabel(const ConstantString& text);
