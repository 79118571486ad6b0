// The client's render surfaces, render targets and compute objects. The client hands out its own
// records at once (ClientResourceRecords.h); recorded commands carry the records and the worker
// fills or reads their real slots, while in immediate mode the slots are filled on this thread.
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/Math/Color.h"

namespace
{
// Byte image of one clear as it travels in the command stream. Its seven fields of 4 bytes each (4
// + 16 + 4 + 4 = 28) leave no padding, so Clear can copy it whole with memcpy. Changing the order
// or the size of a field changes what the worker reads.
struct ClearPayload
{
    uint32_t flags;
    float color[4];
    float depth;
    uint32_t stencil;
};
static_assert(sizeof(ClearPayload) == 28);

// Clear flag bits.
constexpr uint32_t kClearColorBit = 1;
// Depth and stencil share one surface record, so either bit counts as touching it: flags 4 alone
// still give a non-zero result against the mask 6.
constexpr uint32_t kClearDepthStencilBits = 2 | 4;

// Brings the real surface up to date with the client's description before a direct call on the
// real device. The whole RenderSurface part is overwritten, and without a real surface nothing
// happens.
void CopyHeadToReal(RenderSurface* surface)
{
    RenderSurface* real = GetRealSurface(surface);
    if (real != nullptr)
        *real = AsClientSurface(surface)->Head();
}

// The head as it is now, for a command the worker replays later: by then this thread may have
// changed the record (a bind spends its pending actions), so the worker never reads the record's head.
GfxRec<sizeof(RenderSurface), 4> SnapshotSurfaceHead(const RenderSurface* surface)
{
    GfxRec<sizeof(RenderSurface), 4> head;
    // Only the RenderSurface part is copied. The client's own fields behind it, such as the real
    // surface pointer and the content state, stay out of the stream.
    if (surface != nullptr)
        memcpy(head.bytes, static_cast<const void*>(surface), sizeof(RenderSurface));
    return head;
}
} // namespace

// Back-buffer records ------------------------------------------------------------------------

void RecordingGfxDevice::CreateBackBufferRecords()
{
    // The records exist before any real back buffer is known; AttachBackBufferRecords connects
    // them later. Either allocation may give null, and the functions below that walk the two
    // records skip a null one.
    ClientRenderSurface* color = AllocClientRenderSurface(true);
    ClientRenderSurface* depth = AllocClientRenderSurface(false);
    for (ClientRenderSurface* record : {color, depth})
        if (record != nullptr)
            record->m_BackBuffer = true;
    m_BackBufferColor = color != nullptr ? color : nullptr;
    m_BackBufferDepth = depth != nullptr ? depth : nullptr;
}

// Gives up the two records without any call to the real device. The pointers are cleared so that a
// later attach or content reset finds null and skips them.
void RecordingGfxDevice::DestroyBackBufferRecords()
{
    FreeClientRenderSurface(m_BackBufferColor);
    FreeClientRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
}

// Points the back-buffer records at the real surfaces and takes over their description, so that
// size queries on this thread can be answered from the record. The record addresses stay the same,
// so bindings that already name them remain valid.
void RecordingGfxDevice::AttachBackBufferRecords(RenderSurface* realColor, RenderSurface* realDepth)
{
    const std::pair<RenderSurface*, RenderSurface*> pairs[2] = {{m_BackBufferColor, realColor}, {m_BackBufferDepth, realDepth}};
    for (const auto& [record, real] : pairs)
    {
        if (record == nullptr)
            continue;
        ClientRenderSurface* client = AsClientSurface(record);
        client->m_RealSurface = real;
        // With a null real surface the record loses its connection but keeps the last description
        // it had.
        if (real != nullptr)
            client->Head() = *real;
        // Set again because the copy above replaced the flag with the real surface's value.
        // IsRenderingToBackBuffer and the size check in SetRenderTargets depend on it.
        client->m_BackBuffer = true;
    }
}

// Works on the back-buffer records whether or not they are bound, unlike
// ResetActiveTargetsContentState, which reaches only the bound surfaces.
void RecordingGfxDevice::ResetBackBufferContentState()
{
    for (RenderSurface* record : {m_BackBufferColor, m_BackBufferDepth})
        if (record != nullptr)
            AsClientSurface(record)->m_ContentState = kClientSurfaceNoContent;
}

// Render targets ------------------------------------------------------------------------------

void RecordingGfxDevice::SetBoundContentState(int32_t state, bool colors, bool depth)
{
    // The content state lives in the client records alone, so no command is written. Empty slots
    // are passed over, and the limit of 8 keeps the loop inside the array whatever the count says.
    if (colors)
        for (int32_t i = 0; i < m_ActiveColorCount && i < 8; ++i)
            if (m_ActiveColorSurfaces[i] != nullptr)
                AsClientSurface(m_ActiveColorSurfaces[i])->m_ContentState = state;
    if (depth && m_ActiveDepthSurface != nullptr)
        AsClientSurface(m_ActiveDepthSurface)->m_ContentState = state;
}

// Updates the client's own view of the bound targets first, because the getters below answer from
// it in both modes. Then it either records the setup with the client records in it or translates
// each record to its real surface and binds at once.
void RecordingGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // A count of 9 becomes 8 and a count of -1 becomes 0. The slots past the count stay null in
    // the local array, so copying all 8 further down also clears bindings left from a larger
    // setup.
    const int32_t count = std::clamp(setup.colorCount, 0, 8);
    RenderSurface* colors[8] = {};
    std::copy(setup.color, setup.color + count, colors);

    // A written surface that loses its binding has been stored, for the frame statistics.
    if (GetFrameStats().IsTiming())
    {
        // A surface without content stays as it is; a cleared or drawn one becomes stored.
        auto storeIfWritten = [](RenderSurface* surface) {
            if (surface != nullptr && AsClientSurface(surface)->m_ContentState != kClientSurfaceNoContent)
                AsClientSurface(surface)->m_ContentState = kClientSurfaceStored;
        };
        // This has to run before the new bindings overwrite the old ones. Going from surfaces A
        // and B to A alone gives a count of 1: slot 0 is unchanged and keeps its state, while slot
        // 1 lies past the count, so B is marked as stored.
        for (int32_t i = 0; i < 8; ++i)
            if (i >= count || m_ActiveColorSurfaces[i] != colors[i])
                storeIfWritten(m_ActiveColorSurfaces[i]);
        if (m_ActiveDepthSurface != setup.depth)
            storeIfWritten(m_ActiveDepthSurface);
    }
    std::copy(colors, colors + 8, m_ActiveColorSurfaces);
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;

    const RenderSurface* color = colors[0];
    const RenderSurface* depth = setup.depth;
    // Only colour slot 0 is compared, and a back-buffer colour surface is exempt. A mismatch is
    // reported but does not stop the bind.
    if (color != nullptr && !color->m_BackBuffer && depth != nullptr &&
        (color->m_Width != depth->m_Width || color->m_Height != depth->m_Height))
        ReportError("Dimensions of color surface does not match dimensions of depth surface");

    if (m_Serialize)
    {
        // No real surface is looked up on this path: the command that creates it may still be
        // waiting further ahead in the same queue.
        GfxSetRenderTargetsPayload record;
        static_assert(sizeof(setup) == sizeof(record.setup.bytes), "the record fills the command's 112-byte element");
        std::memcpy(record.setup.bytes, &setup, sizeof(record.setup.bytes));
        WriteClientCommand(m_CurrentQueue, record);
        PublishQueue();
        return;
    }
    // Starting from a copy keeps the other fields of the setup; only the surfaces are exchanged
    // for real ones.
    RenderTargetSetup real = setup;
    RenderSurface* backColor = m_RealDevice->GetBackBufferColorSurface();
    RenderSurface* backDepth = m_RealDevice->GetBackBufferDepthSurface();
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurface* surface = GetRealSurface(setup.color[i]);
        // A colour slot within the count that has no real surface falls back to the real device's
        // back buffer. Depth follows the same rule below.
        real.color[i] = surface != nullptr ? surface : backColor;
    }
    RenderSurface* realDepth = GetRealSurface(setup.depth);
    real.depth = realDepth != nullptr ? realDepth : backDepth;
    SetRenderTargetsValidate(*m_RealDevice, real);
}

// While a sub-pass is active the answer comes from the render pass, otherwise from the bound
// targets. The index selects an entry of the sub-pass, and that entry selects an attachment: with
// colour attachments 2 and 0, index 0 returns the surface of attachment 2. An index out of range
// at any step gives null.
RenderSurface* RecordingGfxDevice::GetActiveRenderColorSurface(int32_t index)
{
    if (m_CurrentSubPass != -1)
    {
        const RenderPassSetup& pass = m_RenderPassEmulation.pass;
        // The cast turns any negative value other than -1 into a very large one, so a single
        // comparison covers both ends of the range.
        if (size_t(m_CurrentSubPass) >= pass.subPasses.size())
            return nullptr;
        const RenderSubPass& subPass = pass.subPasses[size_t(m_CurrentSubPass)];
        if (index < 0 || size_t(index) >= subPass.colorAttachments.size())
            return nullptr;
        const int32_t attachment = subPass.colorAttachments[size_t(index)];
        return attachment >= 0 && size_t(attachment) < pass.attachments.size() ? pass.attachments[size_t(attachment)].surface : nullptr;
    }
    return index >= 0 && index < 8 ? m_ActiveColorSurfaces[index] : nullptr;
}

// The depth attachment belongs to the pass as a whole, so the sub-pass number only decides whether
// the pass is asked at all. A negative attachment index gives null.
RenderSurface* RecordingGfxDevice::GetActiveRenderDepthSurface()
{
    if (m_CurrentSubPass != -1)
    {
        const RenderPassSetup& pass = m_RenderPassEmulation.pass;
        return pass.depthAttachment >= 0 && size_t(pass.depthAttachment) < pass.attachments.size()
            ? pass.attachments[size_t(pass.depthAttachment)].surface
            : nullptr;
    }
    return m_ActiveDepthSurface;
}

// Inside a pass this counts the attachments of the current sub-pass, not the surfaces last bound
// with SetRenderTargets. A sub-pass number past the end gives 0.
int32_t RecordingGfxDevice::GetActiveRenderColorSurfaceCount()
{
    if (m_CurrentSubPass != -1)
    {
        const RenderPassSetup& pass = m_RenderPassEmulation.pass;
        return size_t(m_CurrentSubPass) < pass.subPasses.size()
            ? int32_t(pass.subPasses[size_t(m_CurrentSubPass)].colorAttachments.size())
            : 0;
    }
    return m_ActiveColorCount;
}

// The width comes from bound colour slot 0, even during a render pass. With nothing in that slot
// the result is 0, also when a depth surface is bound.
int32_t RecordingGfxDevice::GetCurrentTargetWidth()
{
    const RenderSurface* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    // A width of 0 in the record means that the client does not know it, and the real surface is
    // asked instead.
    if (surface->m_Width != 0)
        return surface->m_Width;
    const RenderSurface* real = GetRealSurface(surface);
    return real != nullptr ? real->m_Width : 0;
}

// Follows the same steps as the width, but falls back on its own: a record with a width and no
// height takes only the height from the real surface.
int32_t RecordingGfxDevice::GetCurrentTargetHeight()
{
    const RenderSurface* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    if (surface->m_Height != 0)
        return surface->m_Height;
    const RenderSurface* real = GetRealSurface(surface);
    return real != nullptr ? real->m_Height : 0;
}

bool RecordingGfxDevice::IsRenderingToBackBuffer()
{
    return m_ActiveColorSurfaces[0] != nullptr && m_ActiveColorSurfaces[0]->m_BackBuffer;
}

void RecordingGfxDevice::ResetActiveTargetsContentState()
{
    SetBoundContentState(kClientSurfaceNoContent, true, true);
}

void RecordingGfxDevice::ResetSurfaceContentState(RenderSurface* surface)
{
    if (surface != nullptr)
        AsClientSurface(surface)->m_ContentState = kClientSurfaceNoContent;
}

// Marks the bound surfaces as written, which is what makes SetRenderTargets count them as stored
// once they lose their binding. Outside frame timing nobody needs the state, so the loop is
// skipped.
void RecordingGfxDevice::BeforeDrawCall()
{
    if (GetFrameStats().IsTiming())
        SetBoundContentState(kClientSurfaceDrawn, true, true);
}

void RecordingGfxDevice::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Only the surfaces that the flags touch change state: flags 1 mark the bound colours, flags 6
    // mark only the depth surface. This comes before the choice of path, so both modes keep the
    // same statistics.
    if (GetFrameStats().IsTiming())
        SetBoundContentState(kClientSurfaceCleared, (clearFlags & kClearColorBit) != 0, (clearFlags & kClearDepthStencilBits) != 0);
    if (!m_Serialize)
    {
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
        return;
    }
    const ClearPayload payload {clearFlags, {color.r, color.g, color.b, color.a}, depth, stencil};
    GfxClearPayload record;
    static_assert(sizeof(payload) == sizeof(record.clear.bytes), "the record fills the command's 28-byte element");
    std::memcpy(record.clear.bytes, &payload, sizeof(record.clear.bytes));
    WriteClientCommand(m_CurrentQueue, record);
    PublishQueue();
}

// Makes the back-buffer records describe the given surfaces while their addresses stay the same,
// so code that holds a record sees the new description. A null source leaves its record unchanged.
void RecordingGfxDevice::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    const std::pair<RenderSurface*, RenderSurface*> pairs[2] = {{m_BackBufferColor, color}, {m_BackBufferDepth, depth}};
    for (const auto& [record, source] : pairs)
        if (record != nullptr && source != nullptr)
        {
            CopyClientSurfaceDesc(*AsClientSurface(record), *AsClientSurface(source));
            // Set after the copy so that the record counts as a back buffer whatever the source
            // was.
            record->m_BackBuffer = true;
        }
    if (m_Serialize)
    {
        // The command names the surfaces passed in, not the back-buffer records, which were
        // already updated on this thread.
        WriteClientCommand(m_CurrentQueue, GfxSetBackBufferColorDepthSurfacePayload{.color = color, .depth = depth});
        PublishQueue();
        return;
    }
    m_RealDevice->SetBackBufferColorDepthSurface(GetRealSurface(color), GetRealSurface(depth));
}

// Surface records ----------------------------------------------------------------------------

RenderSurface* RecordingGfxDevice::AllocRenderSurface(bool isColor)
{
    // The caller can use the record immediately, for instance in further commands, although in
    // recording mode its real surface appears only at replay. When the allocation fails, no
    // command is written and no real surface is made.
    ClientRenderSurface* record = AllocClientRenderSurface(isColor);
    if (record == nullptr)
        return nullptr;
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue,
            GfxAllocRenderSurfacePayload{.surface = record, .isColor = uint8_t(isColor ? 1 : 0)});
    }
    else
        record->m_RealSurface = m_RealDevice->AllocRenderSurface(isColor);
    return record;
}

// Takes over the record in both modes, and the caller must not use the pointer afterwards. Null is
// ignored.
void RecordingGfxDevice::DeallocRenderSurface(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    if (m_Serialize)
    {
        // The worker frees the record after the real surface, behind every command that used it.
        WriteClientCommand(m_CurrentQueue, GfxDeallocRenderSurfacePayload{.surface = surface});
        return;
    }
    // The real surface is reached through the record, so it has to go before the record is freed.
    // A record that never got a real surface is still freed.
    if (RenderSurface* real = GetRealSurface(surface))
        m_RealDevice->DeallocRenderSurface(real);
    FreeClientRenderSurface(surface);
}

// A surface command: the client record of the surface, then the command's own fields.
#define QUELT_CLIENT_SURFACE_COMMAND(Name, ...) \
    WriteClientCommand(m_CurrentQueue, Gfx##Name##Payload{.surface = surface __VA_OPT__(, ) __VA_ARGS__});
// A surface command whose replay copies the surface's description: the record, its head now, then
// the command's own fields.
#define QUELT_CLIENT_SURFACE_HEAD_COMMAND(Name, ...) \
    WriteClientCommand(m_CurrentQueue, \
        Gfx##Name##Payload{.surface = surface, .head = SnapshotSurfaceHead(surface) __VA_OPT__(, ) __VA_ARGS__});

bool RecordingGfxDevice::CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat)
{
    if (m_Serialize)
    {
        // The outcome shows only on the real surface; the caller is told it worked.
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(CreateColorSurfacePlatform, .flags = uint32_t(colorFormat))
        return true;
    }
    // The real device works from its own surface, so the client's current description has to be
    // there before the creation starts.
    CopyHeadToReal(surface);
    return m_RealDevice->CreateColorSurfacePlatform(GetRealSurface(surface), colorFormat);
}

// As with colour surfaces, a result of true in recording mode says nothing about the outcome; only
// the direct path returns the real device's answer.
bool RecordingGfxDevice::CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(CreateDepthSurfacePlatform, .flags = uint32_t(depthFormat))
        return true;
    }
    CopyHeadToReal(surface);
    return m_RealDevice->CreateDepthSurfacePlatform(GetRealSurface(surface), depthFormat);
}

// The stream holds the flag in one byte, so values from 0 to 255 keep their meaning there, while
// the direct path passes the whole integer.
void RecordingGfxDevice::OnTempColorSurfaceReleased(RenderSurface* surface, int32_t flag)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(OnTempColorSurfaceReleased, .flag = uint8_t(flag))
        return;
    }
    CopyHeadToReal(surface);
    m_RealDevice->OnTempColorSurfaceReleased(GetRealSurface(surface), flag);
}

void RecordingGfxDevice::OnTempDepthSurfaceReleased(RenderSurface* surface, int32_t flag)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(OnTempDepthSurfaceReleased, .flag = uint8_t(flag))
        return;
    }
    CopyHeadToReal(surface);
    m_RealDevice->OnTempDepthSurfaceReleased(GetRealSurface(surface), flag);
}

// In the stream a and b keep all 32 bits, so a negative number keeps its bit pattern, while c is
// reduced to one byte.
void RecordingGfxDevice::OnTempColorSurfaceAcquired(RenderSurface* surface, int32_t a, int32_t b, int32_t c, float value)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(OnTempColorSurfaceAcquired, .a = uint32_t(a), .b = uint32_t(b), .c = uint8_t(c),
            .value = value)
        return;
    }
    CopyHeadToReal(surface);
    m_RealDevice->OnTempColorSurfaceAcquired(GetRealSurface(surface), a, b, c, value);
}

void RecordingGfxDevice::OnTempDepthSurfaceAcquired(RenderSurface* surface, int32_t depthOrStencil, int32_t a, int32_t b, int32_t c, float value)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(OnTempDepthSurfaceAcquired, .depthOrStencil = uint8_t(depthOrStencil), .a = uint32_t(a),
            .b = uint32_t(b), .c = uint8_t(c), .value = value)
        return;
    }
    CopyHeadToReal(surface);
    m_RealDevice->OnTempDepthSurfaceAcquired(GetRealSurface(surface), depthOrStencil, a, b, c, value);
}

// Ends only the platform side of the surface. The record stays allocated until
// DeallocRenderSurface, and the command needs no description because the record alone identifies
// the surface.
void RecordingGfxDevice::DestroyRenderSurfacePlatform(RenderSurface* surface)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_COMMAND(DestroyRenderSurfacePlatform)
        return;
    }
    m_RealDevice->DestroyRenderSurfacePlatform(GetRealSurface(surface));
}

// The texture identifier goes through unchanged in both modes; only the surface needs translating
// from record to real object.
void RecordingGfxDevice::AliasRenderSurfacePlatform(RenderSurface* surface, TextureID sourceTexture)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_HEAD_COMMAND(AliasRenderSurfacePlatform, .texture = sourceTexture)
        return;
    }
    CopyHeadToReal(surface);
    m_RealDevice->AliasRenderSurfacePlatform(GetRealSurface(surface), sourceTexture);
}

void RecordingGfxDevice::GenerateMips(RenderSurface* surface)
{
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_COMMAND(GenerateMips)
        return;
    }
    m_RealDevice->GenerateMips(GetRealSurface(surface));
}

void RecordingGfxDevice::DiscardContents(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    // Both changes happen on this thread at once, whichever path follows. With its content state
    // cleared, the surface is not counted as stored at its next unbinding, and later snapshots of
    // its head carry the new load action.
    AsClientSurface(surface)->m_ContentState = kClientSurfaceNoContent;
    surface->m_LoadAction = kRenderLoadActionDontCare;
    if (m_Serialize)
    {
        QUELT_CLIENT_SURFACE_COMMAND(DiscardContents)
        return;
    }
    m_RealDevice->DiscardContents(GetRealSurface(surface));
}
#undef QUELT_CLIENT_SURFACE_COMMAND
#undef QUELT_CLIENT_SURFACE_HEAD_COMMAND

void RecordingGfxDevice::SetMultisampledSurfaceState(RenderSurface* surface, int32_t value)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetMultisampledSurfaceState(GetRealSurface(surface), value);
        return;
    }
    // A pointer of 8 bytes and two integers of 4 fill the 16 bytes exactly. The last field is
    // there so that memcpy copies a defined zero instead of padding.
    struct
    {
        RenderSurface* surface;
        int32_t value;
        int32_t unused;
    } payload {surface, value, 0};
    GfxSetMultisampledSurfaceStatePayload record;
    static_assert(sizeof(payload) == sizeof(record.state.bytes), "the record fills the command's 16-byte element");
    std::memcpy(record.state.bytes, &payload, sizeof(record.state.bytes));
    WriteClientCommand(m_CurrentQueue, record);
}

void RecordingGfxDevice::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // The client's record changes immediately, so later reads on this thread see the new
    // description. The command repeats the copy for the real surfaces in stream order.
    CopyClientSurfaceDesc(*AsClientSurface(destination), *AsClientSurface(source));
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue,
            GfxCopyRenderSurfaceDescPayload{.destination = destination, .source = GfxRefOf(source)});
        return;
    }
    m_RealDevice->CopyRenderSurfaceDesc(GetRealSurface(destination), GetRealSurface(source));
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    if (!m_Serialize)
    {
        m_RealDevice->ResolveColorSurface(GetRealSurface(source), GetRealSurface(destination));
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxResolveColorSurfacePayload{.source = source, .destination = destination});
}

void RecordingGfxDevice::ResolveDepthSurface(RenderSurface* source, RenderSurface* destination)
{
    if (!m_Serialize)
    {
        m_RealDevice->ResolveDepthSurface(GetRealSurface(source), GetRealSurface(destination));
        return;
    }
    GfxResolveDepthSurfacePayload payload;
    // The two pointers lie next to each other, the source at 0 and the destination at 8, one
    // 64-bit pointer further on.
    payload.surfaces.Set(0, source);
    payload.surfaces.Set(8, destination);
    WriteClientCommand(m_CurrentQueue, payload);
}

void* RecordingGfxDevice::GetNativeRenderBufferPtr(RenderSurface* surface)
{
    if (surface == nullptr)
        return nullptr;
    // The real surface exists only once its creation has been replayed: take the device over.
    AcquireThreadOwnership();
    void* native = m_RealDevice->GetNativeRenderBufferPtr(GetRealSurface(surface));
    // Must balance the acquire above. While the ownership count is above zero, a threaded client
    // that records no block calls the real device directly instead of writing commands.
    ReleaseThreadOwnership();
    return native;
}

// The handle is an ordinary client surface record, which lets an external buffer be used wherever
// a surface is expected. It has no real surface until UpdateExternalBufferRef supplies one, and a
// failed allocation gives null.
void* RecordingGfxDevice::CreateExternalBufferRef()
{
    ClientRenderSurface* record = AllocClientRenderSurface(false);
    return record != nullptr ? record : nullptr;
}

// Takes the buffer as a real surface and connects it to the record on this thread, with no command
// in the stream. A null buffer disconnects the record but leaves its last description in place.
void RecordingGfxDevice::UpdateExternalBufferRef(void*& handle, void* buffer, size_t size)
{
    if (handle == nullptr)
        return;
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(handle);
    RenderSurface* real = static_cast<RenderSurface*>(buffer);
    if (real != nullptr)
        record->Head() = *real;
    record->m_RealSurface = real;
    record->m_ExternalSize = uint32_t(size);
    // Whatever was written through the previous buffer says nothing about the new one, so the
    // record starts again without content.
    record->m_ContentState = kClientSurfaceNoContent;
}

// Gives back the record alone and makes no call for the real surface, which came from the caller.
// Clearing the handle makes a later update return early.
void RecordingGfxDevice::ReleaseExternalBufferRef(void*& handle)
{
    FreeClientRenderSurface(static_cast<RenderSurface*>(handle));
    handle = nullptr;
}

// Compute --------------------------------------------------------------------------------------

void RecordingGfxDevice::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset)
{
    // A replay would write the same bytes again over whatever the buffer holds by then. With this
    // mark EndRecording runs the block once, then releases it and returns false.
    SetNotReplayable();
    if (!m_Serialize)
    {
        m_RealDevice->SetComputeBufferData(buffer, data, size, offset);
        return;
    }
    WriteClientCommand(m_CurrentQueue,
        GfxSetComputeBufferDataPayload{.buffer = buffer, .size = size, .offset = offset, .data = data});
}

void RecordingGfxDevice::GetComputeBufferData(ComputeBufferID buffer, void* outData, size_t size, size_t offset)
{
    bool refused = false;
    // The call has three outcomes: refused, which returns with the output untouched; no queue,
    // which means calling the real device on this thread; or a queue to write to and then wait on.
    BlockingRingBuffer* queue = RouteWaitingCall("GetComputeBufferData", refused);
    if (refused)
        return;
    if (queue == nullptr)
    {
        m_RealDevice->GetComputeBufferData(buffer, outData, size, offset);
        return;
    }
    // The worker writes straight into the caller's memory; this thread waits for it.
    WriteClientCommand(queue, GfxGetComputeBufferDataPayload{.buffer = buffer, .size = size, .offset = offset,
        .destination = outData}).Publish();
    // The command has to be published before this wait, since the worker cannot finish a command
    // it has not been shown.
    WaitForWorkerCommand();
}

// The handle is the address of a client box that holds the real program. A result of 0 means that
// no box could be allocated; any other value does not prove that the real device accepted the
// code.
ComputeProgramHandle RecordingGfxDevice::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ClientComputeProgram* box = AllocClientComputeProgram();
    if (box == nullptr)
        return 0;
    if (m_Serialize)
    {
        // Replaying the block would create the program again into the same box, so a block that
        // contains this command cannot be kept.
        SetNotReplayable();
        WriteClientCommand(m_CurrentQueue, GfxCreateComputeProgramPayload{.box = box, .size = codeSize, .code = code});
    }
    else
        box->m_RealProgram = m_RealDevice->CreateComputeProgram(code, codeSize);
    return reinterpret_cast<ComputeProgramHandle>(box);
}

void RecordingGfxDevice::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == 0)
        return;
    ClientComputeProgram* box = AsClientComputeProgram(program);
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue, GfxDestroyComputeProgramPayload{.box = box});
    }
    else
    {
        // The real program is read out of the box, so it is destroyed before the box is freed. In
        // recording mode the box is left to the worker, because earlier commands in the queue may
        // still refer to it.
        m_RealDevice->DestroyComputeProgram(box->m_RealProgram);
        FreeClientComputeProgram(box);
    }
    // The caller's handle is cleared at once in both modes, and the other compute calls ignore a
    // handle of 0.
    program = 0;
}

void RecordingGfxDevice::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
    ComputeShaderConstantBuffers& constantBuffers, ComputeShaderLooseValues* outLooseValues, bool keepExisting)
{
    if (program == 0)
        return;
    // The worker answers into the caller's objects while this thread waits.
    bool refused = false;
    BlockingRingBuffer* queue = RouteWaitingCall("ResolveComputeProgramResources", refused);
    if (refused)
        return;
    if (queue == nullptr)
    {
        m_RealDevice->ResolveComputeProgramResources(GetRealComputeProgram(program), kernel, constantBuffers, outLooseValues, keepExisting);
        return;
    }
    // Four pointers of 8 bytes and two words of 4 make the 40 bytes without padding. The box
    // travels instead of the real program, whose creation may still be waiting in the queue.
    struct
    {
        const void* box;
        ComputeShaderKernel* kernel;
        ComputeShaderConstantBuffers* constantBuffers;
        ComputeShaderLooseValues* looseValues;
        uint32_t keepExisting;
        uint32_t unused;
    } payload {AsClientComputeProgram(program), &kernel, &constantBuffers, outLooseValues, keepExisting ? 1u : 0u, 0};
    static_assert(sizeof(payload) == 40);
    GfxResolveComputeProgramResourcesPayload record;
    static_assert(sizeof(payload) == sizeof(record.resolve.bytes), "the record fills the command's 40-byte element");
    std::memcpy(record.resolve.bytes, &payload, sizeof(record.resolve.bytes));
    WriteClientCommand(queue, record).Publish();
    WaitForWorkerCommand();
}

void RecordingGfxDevice::CreateComputeConstantBuffers(uint32_t count, const uint32_t* byteSizes, ConstantBufferHandle* outBuffers)
{
    // Keeps the count within the fixed local arrays. Entries past the limit are neither created
    // nor written to.
    count = std::min(count, kMaxConstantBuffersPerCall);
    for (uint32_t i = 0; i < count; ++i)
        outBuffers[i] = reinterpret_cast<ConstantBufferHandle>(AllocClientConstantBuffer(byteSizes[i]));
    if (m_Serialize)
    {
        // The command carries no sizes, as each record was given its own when it was allocated
        // just above.
        WriteClientCommand(m_CurrentQueue, GfxCreateComputeConstantBuffersPayload{.count = count, .records = outBuffers});
        return;
    }
    ConstantBufferHandle real[kMaxConstantBuffersPerCall] = {};
    m_RealDevice->CreateComputeConstantBuffers(count, byteSizes, real);
    // Results are matched by position: real buffer i goes into record i, and a position whose
    // record could not be allocated is passed over.
    for (uint32_t i = 0; i < count; ++i)
        if (outBuffers[i] != 0)
            AsClientConstantBuffer(outBuffers[i])->m_RealBuffer = real[i];
}

void RecordingGfxDevice::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers)
{
    count = std::min(count, kMaxConstantBuffersPerCall);
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue, GfxDestroyComputeConstantBuffersPayload{.count = count, .records = buffers});
    }
    else
    {
        ConstantBufferHandle real[kMaxConstantBuffersPerCall] = {};
        // The real handles are collected first because they live in the records, which are freed
        // after the real device has destroyed the buffers.
        for (uint32_t i = 0; i < count; ++i)
            real[i] = GetRealConstantBuffer(buffers[i]);
        m_RealDevice->DestroyComputeConstantBuffers(count, real);
        for (uint32_t i = 0; i < count; ++i)
            FreeClientConstantBuffer(AsClientConstantBuffer(buffers[i]));
    }
    // Clearing comes last, since both paths still read the handles before this point.
    std::fill(buffers, buffers + count, ConstantBufferHandle(0));
}

void RecordingGfxDevice::UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
    size_t cpuCopySize, const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints)
{
    if (count == 0)
        return;
    count = std::min(count, kMaxConstantBuffersPerCall);
    if (!m_Serialize)
    {
        ConstantBufferHandle real[kMaxConstantBuffersPerCall] = {};
        for (uint32_t i = 0; i < count; ++i)
            real[i] = GetRealConstantBuffer(buffers[i]);
        m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, cpuCopySize, cpuCopy, bufferSizes, cpuOffsets, bindPoints);
        return;
    }
    // One buffer's values, gathered from four parallel arrays. The sizes 8 + 4 + 4 + 4 + 4 give 24
    // bytes, and the last field takes the place of padding at the end.
    struct Entry
    {
        ConstantBufferHandle record;
        uint32_t size;
        uint32_t offset;
        int32_t bindPoint;
        uint32_t unused;
    };
    static_assert(sizeof(Entry) == 24);
    Entry entries[kMaxConstantBuffersPerCall] = {};
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = Entry {buffers[i], bufferSizes[i], cpuOffsets[i], bindPoints[i], 0};
    GfxUpdateComputeConstantBuffersPayload p;
    p.count = count;
    // The dirty mask travels in the field called binding.
    p.binding = dirtyMask;
    p.entries = entries;
    p.dataSize = cpuCopySize;
    p.data = cpuCopy;
    WriteClientCommand(m_CurrentQueue, p);
}

void RecordingGfxDevice::UpdateComputeResources(const ComputeKernelResources& resources)
{
    if (!m_Serialize)
    {
        m_RealDevice->UpdateComputeResources(resources);
        return;
    }
    // Every list goes as its count and entries of 32-bit words (see the command's format).
    constexpr uint32_t kMax = ComputeKernelResources::kMaxEntries;
    // Keeps each count within the local arrays: -1 becomes 0, and anything above kMax becomes
    // kMax.
    auto count = [](int32_t value) { return uint32_t(std::clamp<int32_t>(value, 0, int32_t(kMax))); };
    // Each list has a fixed number of words per entry: 3 for textures, 1 for samplers, 5 for
    // buffers and 7 for write targets. Entry i starts at i times that number, so the third write
    // target begins at word 14.
    uint32_t textures[kMax * 3] = {};
    uint32_t samplers[kMax] = {};
    uint32_t buffers[kMax * 5] = {};
    uint32_t targets[kMax * 7] = {};
    GfxUpdateComputeResourcesPayload p;
    p.texturesCount = count(resources.m_TextureCount);
    for (uint32_t i = 0; i < p.texturesCount; ++i)
    {
        uint32_t* entry = textures + i * 3;
        entry[0] = resources.m_TextureIDs[i];
        entry[1] = uint32_t(resources.m_TextureDimensions[i]);
        entry[2] = uint32_t(resources.m_TextureBindPoints[i]);
    }
    p.samplersCount = count(resources.m_BuiltinSamplerCount);
    for (uint32_t i = 0; i < p.samplersCount; ++i)
        samplers[i] = resources.m_BuiltinSamplerSlots[i];
    p.buffersCount = count(resources.m_InBufferCount);
    for (uint32_t i = 0; i < p.buffersCount; ++i)
    {
        uint32_t* entry = buffers + i * 5;
        entry[0] = resources.m_InBufferIDs[i];
        // The casts keep the bit pattern of signed values, so a bind point of -1 goes out as
        // 4294967295.
        entry[1] = uint32_t(resources.m_InBufferBindPoints[i]);
        entry[2] = uint32_t(resources.m_InBufferCounters[i].m_BindPoint);
        entry[3] = uint32_t(resources.m_InBufferCounters[i].m_Offset);
        entry[4] = resources.m_InBufferAccessFlags[i];
    }
    p.randomWriteTargetsCount = count(resources.m_OutCount);
    for (uint32_t i = 0; i < p.randomWriteTargetsCount; ++i)
    {
        uint32_t* entry = targets + i * 7;
        entry[0] = resources.m_OutBufferIDs[i];
        entry[1] = resources.m_OutTextureIDs[i];
        entry[2] = uint32_t(resources.m_OutTextureDimensions[i]);
        entry[3] = resources.m_OutBindPoints[i];
        entry[4] = uint32_t(resources.m_OutCounters[i].m_BindPoint);
        entry[5] = uint32_t(resources.m_OutCounters[i].m_Offset);
        entry[6] = resources.m_OutAccessFlags[i];
    }
    // The payload only points at the local arrays, so the entries have to be written to the stream
    // before this function returns.
    p.textures = textures;
    p.samplers = samplers;
    p.buffers = buffers;
    p.randomWriteTargets = targets;
    GfxCommandWriter writer(*m_CurrentQueue);
    WriteGfxCommand(writer, p);
    PublishQueue();
}

// A handle of 0 is ignored, so it does not unbind the program set before.
void RecordingGfxDevice::SetComputeProgram(ComputeProgramHandle program)
{
    if (program == 0)
        return;
    if (!m_Serialize)
    {
        m_RealDevice->SetComputeProgram(GetRealComputeProgram(program));
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetComputeProgramPayload{.box = AsClientComputeProgram(program)});
}

// The group counts pass through unchecked in both modes, zero included.
void RecordingGfxDevice::DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (program == 0)
        return;
    if (!m_Serialize)
    {
        m_RealDevice->DispatchComputeProgram(GetRealComputeProgram(program), groupsX, groupsY, groupsZ);
        return;
    }
    WriteClientCommand(m_CurrentQueue,
        GfxDispatchComputeProgramPayload{.box = AsClientComputeProgram(program), .x = groupsX, .y = groupsY, .z = groupsZ});
}

// The group counts come from the argument buffer at the given offset, so the command carries only
// the buffer's identifier and that offset. The identifier needs no translation, unlike the program
// handle.
void RecordingGfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    if (program == 0)
        return;
    if (!m_Serialize)
    {
        m_RealDevice->DispatchComputeProgramIndirect(GetRealComputeProgram(program), argumentBuffer, argumentOffset);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDispatchComputeProgramIndirectPayload{.box = AsClientComputeProgram(program),
        .argumentBuffer = argumentBuffer, .offset = argumentOffset});
}
