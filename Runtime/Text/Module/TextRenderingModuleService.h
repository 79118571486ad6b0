#pragma once
// The object the text module publishes as the TextRenderingModuleInterface while it is
// initialised (label "Font"). Main thread.

/// Makes and publishes the object; nothing when it is already published.
void CreateTextRenderingModuleInterface();
/// Withdraws and frees the object; nothing when it is not published.
void DestroyTextRenderingModuleInterface();
