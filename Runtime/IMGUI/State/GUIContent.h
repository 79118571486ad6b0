#pragma once
// What a control shows: text, tooltip and image, as the native calls receive a managed
// GUIContent. The texts borrow the managed strings' characters, so a record filled from a
// managed content is valid only during the call that filled it. Main thread.
#include <cstdint>

#include "Runtime/Memory/Text/UTF16String.h"

struct GUIContent
{
    UTF16String text{kMemUTF16String};
    UTF16String tooltip{kMemUTF16String};
    /// Instance ID of the content's texture; 0 when none.
    int32_t image = 0;

    /// Empty texts and no image.
    void Clear();
    /// Owned copies of another record's texts and its image.
    void CopyFrom(const GUIContent& other);
};

/// The process's temporary record that every draw binding fills (the next fill overwrites it).
GUIContent& GetTemporaryGUIContent();
/// The second temporary record, used only by the prefix-label draw.
GUIContent& GetPrefixLabelGUIContent();
/// The warning and the empty record a null managed content gives.
void ReportNullGUIContent(GUIContent& content);
