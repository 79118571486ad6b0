#pragma once
// A small UTF-16 buffer for the text and GUI code: it either owns its units (allocated under its
// memory label, exactly 2 bytes per unit) or borrows the characters of a managed string, which
// the caller keeps alive while they are borrowed. The text is not terminated. No lock: one
// thread at a time.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"

/// Owned or borrowed UTF-16 text.
class UTF16String
{
public:
    /// An empty object whose buffers will be taken under `label`.
    explicit UTF16String(MemLabelIdentifier label = kMemUTF16String);
    /// The UTF-16 form of a UTF-8 C text; ill-formed text gives length 0 (the buffer is still owned).
    explicit UTF16String(const char* utf8Text, MemLabelIdentifier label = kMemUTF16String);
    /// An owned copy under the source's label.
    UTF16String(const UTF16String& other);
    /// An owned copy under `label`.
    UTF16String(const UTF16String& other, MemLabelIdentifier label);
    /// Frees the buffer when this object owns it.
    ~UTF16String();

    /// Copies `other`'s units into a new owned buffer under this object's label.
    UTF16String& operator=(const UTF16String& other);
    /// Same as the assignment operator.
    void Assign(const UTF16String& other);
    /// Replaces the text with an owned copy of `other` under `label`, which becomes this object's.
    void CopyConstruct(const UTF16String& other, MemLabelIdentifier label);
    /// Replaces the text with the UTF-16 form of a UTF-8 C text, under this object's label.
    void AssignUTF8(const char* utf8Text);
    /// Borrows the characters of a managed string (empty for null or empty strings).
    void AssignScriptingString(ScriptingStringPtr managedString);
    /// A new managed string of the text, or null when the text is empty.
    ScriptingStringPtr ToScriptingString() const;

    /// The units; null when empty.
    const uint16_t* GetText() const { return m_Text; }
    /// The number of units.
    int32_t GetLength() const { return m_Length; }
    /// True when this object frees its buffer.
    bool OwnsText() const { return m_OwnsText != 0; }
    /// The label owned buffers are taken under.
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    void Release();
    void ConvertUTF8(const char* utf8Text);

    uint16_t* m_Text = nullptr;
    int32_t m_Length = 0;
    uint8_t m_OwnsText = 0;
    MemLabelIdentifier m_Label;
};
