#pragma once
// The managed compute buffer owns an engine ComputeBuffer through the address in its first field;
// the families that take one (compute, Graphics, command buffers, property sheets) reach it here.
// Main thread.
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ComputeBuffer;

/// The buffer behind a wrapper, or null for a null wrapper or a released one.
ComputeBuffer* ComputeBufferOrNull(ScriptingObjectPtr wrapper);
/// The buffer behind a wrapper; NullReferenceException with `message` ("GetRef" for most calls)
/// for a null wrapper or a released one.
ComputeBuffer& ComputeBufferOrRaise(ScriptingObjectPtr wrapper, const char* message);
/// The device buffer's id a compute-buffer argument stands for; 0 for none.
ComputeBufferID ComputeBufferHandleOf(ScriptingObjectPtr wrapper);
