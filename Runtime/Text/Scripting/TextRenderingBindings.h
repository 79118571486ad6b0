#pragma once
// The text module's script side: its internal calls registered in family order, and the
// notification that tells a font's script object its texture was rebuilt. Main thread.
class Font;

/// Registers the families' 78 calls: GUIText, TextMesh, Font, TextGenerator.
void RegisterTextRenderingBindings();
/// Calls the managed Font.InvokeTextureRebuilt_Internal with the font's wrapper; nothing without a
/// bound runtime or that method. A managed exception is logged by the call.
void InvokeFontTextureRebuiltInScripts(Font& font);
/// The module's script-binding entry: the calls, and the rebuild notification installed.
void RegisterTextRenderingScriptBindings();
