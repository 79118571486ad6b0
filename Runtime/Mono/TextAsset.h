#pragma once
// A text or byte blob loaded from a serialized file (class 49, a NamedObject). Its one field,
// "m_Script", holds the bytes exactly: zero bytes included, its length is authoritative. Scripts
// read it as text or bytes. Main thread, except that a loading thread reads the object it fills.
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class TextAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

public:
    /// An empty text.
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextAsset() override;

    /// Nothing to apply: the text is all there is.
    void ApplyLoadedState(int32_t mode) override {}

    /// "m_Name", then "m_Script" ("string", meta flags 0x4000001).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Replaces the text (assigning the text to itself changes nothing).
    void SetScript(const core::string& text);
    const core::string& GetScript() const { return m_Script; }

private:
    core::string m_Script{kMemString};
};
