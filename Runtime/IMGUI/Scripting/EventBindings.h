#pragma once
// The internal calls of the script class Event. A managed Event points at a small native record:
// the InputEvent it reads and writes, and whether it owns it. Events the script makes (Init,
// InitCopy) own theirs; events adopted from the queue or a GUI state (InitPtr) do not, so the
// managed object's Cleanup never frees a record someone else owns. Main thread.
#include <cstdint>

struct InputEvent;
struct MonoObject;

/// The record behind a managed Event: null when the object has none.
InputEvent* GetManagedEventRecord(MonoObject* managedEvent);

void RegisterEventBindings();
