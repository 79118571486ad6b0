#pragma once
// The internal calls of the script class GUIClip: the clip stack of the current display's GUI
// state, applied to that state's current event. Outside any hand-over they act on display 0's.
// Main thread.

void RegisterGUIClipBindings();
