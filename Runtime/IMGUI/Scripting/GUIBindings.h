#pragma once
// The internal calls of the script class GUI, on the current display's GUI state, and the
// conversion of a managed GUIContent into the native record the controls draw. Main thread.
struct GUIContent;
struct MonoObject;

/// Fills `content` from a managed GUIContent: its strings borrowed for the call, its image's
/// instance ID; a null content warns and gives an empty record.
void GUIContentFromScripting(MonoObject* managedContent, GUIContent& content);

void RegisterGUIBindings();
