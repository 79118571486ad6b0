#pragma once
// A tracing device that keeps the last blend, raster, depth and stencil state set (and the stencil
// reference), which the call log shows only as "set", and hands them out as one snapshot: the
// state tables of the passes compare the snapshots taken at each draw. It keeps them over any
// tracing device (StateRecording<Base>), e.g. one that also keeps its bound targets.
#include <utility>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

struct RecordedPassStates
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
    int32_t stencilRef = -1;
};

template <class Base>
class StateRecording : public Base
{
public:
    template <class... Arguments>
    explicit StateRecording(Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...)
    {
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        m_Blend = state;
        Base::SetBlendState(state);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        m_Raster = state;
        Base::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        m_Depth = state;
        Base::SetDepthState(state);
    }
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        m_Stencil = state;
        m_StencilRef = stencilRef;
        Base::SetStencilState(state, stencilRef);
    }
    void SetStencilRef(int32_t stencilRef) override
    {
        m_StencilRef = stencilRef;
        Base::SetStencilRef(stencilRef);
    }
    /// The states set last (defaults for a kind never set).
    RecordedPassStates CurrentStates() const
    {
        RecordedPassStates snapshot;
        if (m_Blend != nullptr)
            snapshot.blend = m_Blend->sourceState;
        if (m_Raster != nullptr)
            snapshot.raster = m_Raster->sourceState;
        if (m_Depth != nullptr)
            snapshot.depth = m_Depth->sourceState;
        if (m_Stencil != nullptr)
            snapshot.stencil = m_Stencil->sourceState;
        snapshot.stencilRef = m_StencilRef;
        return snapshot;
    }

    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    int32_t m_StencilRef = -1;
};

using StateRecordingGfxDevice = StateRecording<TracingGfxDevice>;
