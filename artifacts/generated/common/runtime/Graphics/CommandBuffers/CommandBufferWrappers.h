#pragma once
// The managed command buffer owns one reference to an engine RenderingCommandBuffer through the
// address in its first field; the families that hand command buffers to scripts or take them
// (the buffer's own calls, cameras, lights, Graphics) reach it here. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class RenderingCommandBuffer;

/// The buffer behind a wrapper; NullReferenceException "GetRef" for a null wrapper or a released one.
RenderingCommandBuffer& CommandBufferOrRaise(ScriptingObjectPtr wrapper);
/// The buffer behind a wrapper, or null for a null wrapper or a released one.
RenderingCommandBuffer* CommandBufferOrNull(ScriptingObjectPtr wrapper);
/// A new CommandBuffer[] of `count` fresh wrappers (no constructor run), wrapper i owning one new
/// reference to buffers[i]. The references are taken only once every wrapper exists, so a failed
/// allocation leaves every buffer's count as it was.
ScriptingArrayPtr NewCommandBufferWrapperArray(RenderingCommandBuffer* const* buffers, int32_t count);
