/*
 * Empties and copies content records and holds the two shared ones, which are handed out by
 * reference, so every user of a record sees the latest fill.
 */
#include "Runtime/IMGUI/State/GUIContent.h"

#include "Runtime/Core/Logging/LogEntry.h"

namespace
{
// Built before main and released at exit; they own text only after CopyFrom.
GUIContent s_TemporaryGUIContent;
GUIContent s_PrefixLabelGUIContent;
} // namespace

void GUIContent::Clear()
{
    text = UTF16String(kMemUTF16String);
    tooltip = UTF16String(kMemUTF16String);
    image = 0;
}

void GUIContent::CopyFrom(const GUIContent& other)
{
    text.CopyConstruct(other.text, kMemUTF16String);
    tooltip.CopyConstruct(other.tooltip, kMemUTF16String);
    image = other.image;
}

GUIContent& GetTemporaryGUIContent()
{
    return s_TemporaryGUIContent;
}

GUIContent& GetPrefixLabelGUIContent()
{
    return s_PrefixLabelGUIContent;
}

void ReportNullGUIContent(GUIContent& content)
{
    // The warning does not stop the call: the caller is left with an empty record that it can
    // still use.
    ReportLogEntry("GUIContent is null. Use GUIContent.none.", 0, "", 0, kLogModeWarning);
    content.Clear();
}
