// The client's state invalidation, device status, interned render states and transform setters.
// The transform setters and SetInvertProjectionMatrix run the device layer's own body first, so
// the client's getters answer at once; then the real device is called or the command recorded.
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/threaded/Client/ClientStateObjects.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/Math/Matrix4x4.h"

// Puts the client's own copy of the transforms back to identity. It neither calls the real device
// nor records a command, so a caller that needs the other side reset too has to do that itself, as
// InvalidateState does.
void RecordingGfxDevice::ResetTransformState()
{
    // The qualified name matters: a plain InvalidateState() would dispatch to the override below,
    // which calls this method again and would recurse without end.
    GfxDevice::InvalidateState();
    m_Context.m_WorldMatrix.SetIdentity();
    m_Context.m_ProjectionMatrix.SetIdentity();
    m_Context.m_WorldViewMatrix.SetIdentity();
    BuiltinShaderParamValues& builtins = m_Context.m_BuiltinParams;
    // The built-in shader parameters hold their own projection, view and inverse view matrices, so
    // these are reset along with the context's. The inverse of an identity view is identity as
    // well, which keeps the pair consistent.
    for (int32_t matrix : {kShaderMatProj, kShaderMatView, kShaderMatInvView})
        builtins.GetWritableMatrixParam(matrix).SetIdentity();
    // The matrices were written through writable references, so the block is marked dirty once
    // after the last of them.
    builtins.SetDirty();
    // World and view are both identity now, and so is their product stored above. The cached
    // world-view matrix is therefore already right and needs no recomputation.
    m_Context.m_WorldViewDirty = false;
}

void RecordingGfxDevice::InvalidateState()
{
    // The client's copy is reset in both modes, before the real device or the queue is involved.
    ResetTransformState();
    if (!m_Serialize)
    {
        // Without a real device the reset simply stays on the client side.
        if (m_RealDevice != nullptr)
            m_RealDevice->InvalidateState();
        return;
    }
    // The payload is empty: the command's place in the queue is what counts, since state commands
    // recorded after it must apply on top of the reset.
    WriteClientCommand(m_CurrentQueue, GfxInvalidateStatePayload{});
}

// Plug-in events reach the real device through their own commands; the brackets mean nothing here.
void RecordingGfxDevice::BeginPluginEvent() {}
void RecordingGfxDevice::EndPluginEvent() {}

// Asks the real device directly in both modes, with no command and no wait for the queue. The
// answer is 0 while there is no real device.
int32_t RecordingGfxDevice::GetRendererLevel()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetRendererLevel() : 0;
}

void RecordingGfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The comparison has to come before the base call, which updates the value the getter returns.
    // Setting true twice in a row thus records one command, not two.
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    if (!m_Serialize)
    {
        m_RealDevice->SetInvertProjectionMatrix(invert);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetInvertProjectionMatrixPayload{.invert = invert ? 1u : 0u});
}

// Creates the state cache on first use and returns the same object until ClearStateObjectCaches
// drops it.
ClientStateObjects& RecordingGfxDevice::GetStateObjects()
{
    if (m_StateObjects == nullptr)
        m_StateObjects = new ClientStateObjects();
    return *m_StateObjects;
}

void RecordingGfxDevice::ClearStateObjectCaches()
{
    // Deleting null is harmless, so clearing twice or before first use is fine. The pointer must
    // be nulled afterwards, because GetStateObjects tests it to decide whether to build a new
    // cache.
    delete m_StateObjects;
    m_StateObjects = nullptr;
}

// A description seen for the first time gets its real state at once, or through the command that
// makes the worker store it into the entry.
#define QUELT_CLIENT_CREATE_STATE(Kind)                                                                  \
    const Device##Kind##State* RecordingGfxDevice::Create##Kind##State(const Gfx##Kind##State& state)     \
    {                                                                                                     \
        bool created = false;                                                                             \
        Client##Kind##State& entry = GetStateObjects().Get##Kind##State(state, created);                  \
        if (created)                                                                                      \
        {                                                                                                 \
            if (!m_Serialize)                                                                             \
                entry.m_RealState = m_RealDevice->Create##Kind##State(state);                                  \
            else                                                                                          \
                WriteClientCommand(m_CurrentQueue, GfxCreate##Kind##StatePayload{.record = &entry}).Publish(); \
        }                                                                                                 \
        return AsDeviceState<Client##Kind##State, Device##Kind##State>(entry);                               \
    }
// The first CreateBlendState with a given description sets created and makes the real state; a
// second call with an equal description leaves created false and returns the same entry without a
// command. When serializing, the command carries the entry's address, so the entry must stay in
// place until the worker has filled it. The caller may get the entry back before m_RealState is
// set, so client code must not read that field in this mode.
QUELT_CLIENT_CREATE_STATE(Blend)
QUELT_CLIENT_CREATE_STATE(Depth)
QUELT_CLIENT_CREATE_STATE(Stencil)
QUELT_CLIENT_CREATE_STATE(Raster)
#undef QUELT_CLIENT_CREATE_STATE

void RecordingGfxDevice::SetBlendState(const DeviceBlendState* state)
{
    // The pointer handed in is really a client entry from CreateBlendState, so it is unwrapped to
    // m_RealState before the real device sees it. Null is passed on as null.
    if (!m_Serialize)
    {
        m_RealDevice->SetBlendState(state != nullptr ? AsClientState<ClientBlendState>(state)->m_RealState : nullptr);
        return;
    }
    // Sends a reference to the entry rather than its m_RealState, which the worker may not have
    // stored yet. The create command was queued earlier, so the entry is filled by the time this
    // one runs.
    WriteClientCommand(m_CurrentQueue, GfxSetBlendStatePayload{.record = GfxRefOf(state)});
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    // Unwraps the client entry as SetBlendState does; only the direct path may read m_RealState
    // here.
    if (!m_Serialize)
    {
        m_RealDevice->SetRasterState(state != nullptr ? AsClientState<ClientRasterState>(state)->m_RealState : nullptr);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetRasterStatePayload{.record = GfxRefOf(state)});
}

void RecordingGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    // A state made by another device's CreateDepthState must not be passed in, as the cast to the
    // client entry is not checked here.
    if (!m_Serialize)
    {
        m_RealDevice->SetDepthState(state != nullptr ? AsClientState<ClientDepthState>(state)->m_RealState : nullptr);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetDepthStatePayload{.record = GfxRefOf(state)});
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetStencilState(state != nullptr ? AsClientState<ClientStencilState>(state)->m_RealState : nullptr, stencilRef);
        return;
    }
    // State and reference value travel in one command, so the worker applies them together. The
    // cast keeps the bits: -1 is sent as 0xFFFFFFFF.
    WriteClientCommand(m_CurrentQueue, GfxSetStencilStatePayload{.record = GfxRefOf(state), .stencilRef = uint32_t(stencilRef)});
}

// Changes the reference value alone and leaves the choice of stencil state to SetStencilState.
void RecordingGfxDevice::SetStencilRef(int32_t stencilRef)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetStencilRef(stencilRef);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetStencilRefPayload{.stencilRef = uint32_t(stencilRef)});
}

// Keeps nothing on the client: the eye index goes straight to the real device or into the queue.
void RecordingGfxDevice::EndStereoEye(int32_t eye)
{
    if (!m_Serialize)
    {
        m_RealDevice->EndStereoEye(eye);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxEndStereoEyePayload{.eye = uint32_t(eye)});
}

void RecordingGfxDevice::SetStereoTarget(int32_t eye)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetStereoTarget(eye);
        return;
    }
    // The index is stored unsigned in the payload, so a negative eye keeps its bit pattern and has
    // to be converted back to int32_t to regain its sign.
    WriteClientCommand(m_CurrentQueue, GfxSetStereoTargetPayload{.eye = uint32_t(eye)});
}

void RecordingGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    if (!m_Serialize)
    {
        m_RealDevice->SetWorldMatrix(matrix);
        return;
    }
    GfxSetWorldMatrixPayload payload;
    static_assert(sizeof(payload.matrix) == sizeof(Matrix4x4f), "a matrix travels as its 16 floats");
    // The payload owns a copy of the matrix, so the caller may change or destroy its own as soon
    // as this returns, even if the worker has not reached the command.
    std::memcpy(&payload.matrix, &matrix, sizeof(payload.matrix));
    WriteClientCommand(m_CurrentQueue, payload);
}

void RecordingGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    if (!m_Serialize)
    {
        m_RealDevice->SetViewMatrix(matrix);
        return;
    }
    GfxSetViewMatrixPayload payload;
    // Guards the raw copy below: if either type changed size, memcpy would read past the matrix or
    // drop part of it, so the build stops instead.
    static_assert(sizeof(payload.matrix) == sizeof(Matrix4x4f), "a matrix travels as its 16 floats");
    std::memcpy(&payload.matrix, &matrix, sizeof(payload.matrix));
    WriteClientCommand(m_CurrentQueue, payload);
}

void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // The base call works on the client's copy only; the parameter is const and still holds the
    // caller's values when it is forwarded below.
    GfxDevice::SetProjectionMatrix(matrix);
    if (!m_Serialize)
    {
        m_RealDevice->SetProjectionMatrix(matrix);
        return;
    }
    // The worker's device converts it again for its own API: the matrix goes as it was given.
    GfxSetProjectionMatrixPayload payload;
    static_assert(sizeof(payload.matrix) == sizeof(Matrix4x4f), "a matrix travels as its 16 floats");
    std::memcpy(&payload.matrix, &matrix, sizeof(payload.matrix));
    WriteClientCommand(m_CurrentQueue, payload);
}

void RecordingGfxDevice::UpdateViewProjectionMatrix()
{
    // Both sides do the update for themselves, each from the matrices it has received.
    GfxDevice::UpdateViewProjectionMatrix();
    if (!m_Serialize)
    {
        m_RealDevice->UpdateViewProjectionMatrix();
        return;
    }
    // No matrix is sent. The worker relies on the view and projection commands queued before this
    // one, so those setters must be called first for their values to be included.
    WriteClientCommand(m_CurrentQueue, GfxUpdateViewProjectionMatrixPayload{});
}
