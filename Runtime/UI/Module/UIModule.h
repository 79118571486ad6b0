#pragma once
// Registration of the UI canvas module (the core calls RegisterUICallbacks once, in slot order).

/// Appends the module's script-binding, start and stop callbacks to the module lists.
void RegisterUICallbacks();
/// Registers the internal calls of CanvasGroup, CanvasRenderer, Canvas (with the profiler API) and
/// RectTransformUtility, in that order.
void RegisterUIScriptBindings();
