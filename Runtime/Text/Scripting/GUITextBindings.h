#pragma once
// The GUI text family ("QueltEngine.GUIText::...", 24 names), registered first of the text
// module's families. Main thread, when the managed runtime starts.

void RegisterGUITextBindings();
