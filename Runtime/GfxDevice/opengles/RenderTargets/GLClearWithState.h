#pragma once
// The clear that reaches every colour channel, the depth and the stencil bits whatever state the
// renderer left: the blend state with all write masks, depth writes and a full stencil write mask
// are made current first (as interned variants), and stay current after the clear, so the next
// state the renderer sets is applied again and a run of clears makes no further state calls.
// Device thread.
#include <cstdint>

class GLApiWrapper;
class RenderStateGLES;

void ClearWithState(GLApiWrapper& gl, RenderStateGLES& states, bool clearColor, bool clearDepth, bool clearStencil,
    const float color[4], int32_t stencil, float depth);
