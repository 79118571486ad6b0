#pragma once
// The script text generator family ("QueltEngine.TextGenerator::...", 14 names): each managed
// generator owns one native TextGenerator record, made by Init and freed by Dispose_cpp, whose
// address it keeps in its first field. Main thread, when the managed runtime starts.

void RegisterTextGeneratorBindings();
