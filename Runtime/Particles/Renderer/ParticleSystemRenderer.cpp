/*
 * Holds the settings of a particle renderer, loads and saves them, and turns its vertex stream
 * list into the packed layout used for drawing. Setters and loading only change the requested list
 * and its switch; UpdateVertexStreams later compares these with what was last built and rebuilds
 * the layout when needed. Lists are byte arrays closed by an end marker. Data stored by older
 * versions is converted while it is read. Node creation is passed on to AddParticleRenderNode, and
 * new bounds are carried further by the transform update.
 */
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/Renderer/ParticleRenderNodes.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

namespace
{
constexpr PersistentTypeID kParticleSystemRendererClassID = 199;
constexpr int32_t kParticleSystemRendererVersion = 4;
// What version 2 and older data meant when it stored no stream mask: position, normal, colour, UV.
constexpr int32_t kDefaultStoredStreamMask = 27;
// The end marker is part of the array, so copying it whole also closes the list.
constexpr uint8_t kDefaultStreams[] = {0, 1, 3, 4, kParticleVertexStreamEnd};

// The streams each bit of an old stream mask stood for, in bit order.
struct StreamMaskBit
{
    // Needed because unused places in the streams array are 0, which is itself a valid stream.
    uint8_t count;
    uint8_t streams[3];
};
constexpr StreamMaskBit kStreamMaskBits[] = {{1, {0}}, {1, {1}}, {1, {2}}, {1, {3}}, {2, {4, 5}},
    {3, {5, 8, 9}}, {2, {10, 11}}, {2, {14, 12}}, {2, {16, 15}}, {2, {19, 31}}, {2, {21, 22}}, {1, {34}},
    {1, {38}}, {2, {25, 27}}};

// At most 24 streams result, so the list always has room for them and the terminator.
void ConvertStreamMask(int32_t mask, uint8_t* streams)
{
    // Walks the bits upwards, so streams come out in table order. Mask 27 has bits 0, 1, 3 and 4
    // set and gives 0, 1, 3, 4, 5 and the end marker. Bits beyond the table are ignored.
    int32_t n = 0;
    for (int32_t bit = 0; bit < int32_t(std::size(kStreamMaskBits)); ++bit)
    {
        if ((mask & (1 << bit)) == 0)
            continue;
        for (int32_t i = 0; i < kStreamMaskBits[bit].count; ++i)
            streams[n++] = kStreamMaskBits[bit].streams[i];
    }
    streams[n] = kParticleVertexStreamEnd;
}
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ParticleSystemRenderer, kParticleSystemRendererClassID)

void RegisterParticleSystemRendererClass()
{
    RegisterCatalogueClass(kParticleSystemRendererClassID, &ParticleSystemRenderer::CreateInstance,
        int32_t(sizeof(ParticleSystemRenderer)), ClassCallbacks{nullptr, nullptr, nullptr});
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticleSystem, label, mode)
{
    SetDefaults();
}

// Shared by the constructor, Reset and PostReset, so a new and a reset renderer start from the
// same values, and what was built or drawn before is dropped too.
void ParticleSystemRenderer::SetDefaults()
{
    m_RenderMode = 0;
    m_SortMode = 0;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = 0;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    m_UseCustomVertexStreams = false;
    // Deliberately the opposite of the switch above: UpdateVertexStreams then sees a change and
    // builds the layout on its first call.
    m_AppliedCustomStreams = true;
    // The whole array is filled, not just the list, because UpdateVertexStreams compares all of
    // its bytes, including those after the marker.
    std::memset(m_VertexStreams, kParticleVertexStreamEnd, sizeof(m_VertexStreams));
    std::memcpy(m_VertexStreams, kDefaultStreams, sizeof(kDefaultStreams));
    std::memset(m_BuiltFromStreams, kParticleVertexStreamEnd, sizeof(m_BuiltFromStreams));
    std::memset(m_ActiveStreams, kParticleVertexStreamEnd, sizeof(m_ActiveStreams));
    m_StreamLayout = ParticleVertexStreamLayout();
    m_StreamListHash = 0;
    std::fill(std::begin(m_Meshes), std::end(m_Meshes), 0);
    m_WorldBounds = AABB();
    m_MaskInteraction = 0;
    m_RenderData = ParticleRenderData();
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    SetDefaults();
}

void ParticleSystemRenderer::PostReset()
{
    Super::PostReset();
    SetDefaults();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written so that a NaN fails the comparison and becomes 0.
    m_MinParticleSize = m_MinParticleSize > 0.0f ? m_MinParticleSize : 0.0f;
    // Relies on the minimum having been repaired first. A minimum of 0.7 with a maximum of 0.5
    // gives 0.7 for both, and a NaN maximum also falls back to the minimum.
    m_MaxParticleSize = m_MaxParticleSize > m_MinParticleSize ? m_MaxParticleSize : m_MinParticleSize;
    // A NaN passes the first test as not negative, and std::min then returns its first argument,
    // so it becomes 1.
    m_NormalDirection = m_NormalDirection < 0.0f ? 0.0f : std::min(1.0f, m_NormalDirection);
    // Loading writes the field directly, so the stored value goes through the setter here to be
    // clamped.
    SetMaskInteraction(m_MaskInteraction);
}

void ParticleSystemRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = std::clamp(interaction, 0, kMaxMaskInteraction);
}

void ParticleSystemRenderer::ApplyLoadedState(int32_t mode)
{
    // The base class goes first, so the material count is read after its own loading work. Fewer
    // than two materials are raised to two; a longer list is left alone.
    Super::ApplyLoadedState(mode);
    // Material 0 draws the particles, material 1 their trails.
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
}

uint32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    return AddParticleRenderNode(*this, queue, context);
}

// Replaces the stream list and turns custom streams on. An empty or null list becomes position
// only, so there is always at least one stream. The layout is not rebuilt here; the next
// UpdateVertexStreams does that.
void ParticleSystemRenderer::SetActiveVertexStreams(const int32_t* streams, int32_t count)
{
    if (count < 1 || streams == nullptr)
    {
        m_VertexStreams[0] = 0;
        m_VertexStreams[1] = kParticleVertexStreamEnd;
    }
    else
    {
        // Extra streams are dropped. A full list puts its end marker at index
        // kMaxParticleVertexStreams, so the array needs one place more than that maximum.
        const int32_t n = std::min(count, kMaxParticleVertexStreams);
        for (int32_t i = 0; i < n; ++i)
            m_VertexStreams[i] = uint8_t(streams[i]);
        m_VertexStreams[n] = kParticleVertexStreamEnd;
    }
    m_UseCustomVertexStreams = true;
}

int32_t ParticleSystemRenderer::GetActiveVertexStreamsCount() const
{
    for (int32_t i = 0; i < kMaxParticleVertexStreams; ++i)
    {
        if (m_VertexStreams[i] == kParticleVertexStreamEnd)
            return i;
    }
    return kMaxParticleVertexStreams;
}

int32_t ParticleSystemRenderer::GetActiveVertexStreams(int32_t* out, int32_t capacity) const
{
    // A negative capacity counts as 0, in which case nothing is written to the output.
    const int32_t n = std::min(std::max(capacity, 0), GetActiveVertexStreamsCount());
    for (int32_t i = 0; i < n; ++i)
        out[i] = m_VertexStreams[i];
    return n;
}

// Rebuilds the active streams, their layout and their hash if the settings call for it, and
// returns whether it did.
bool ParticleSystemRenderer::UpdateVertexStreams()
{
    const bool listChanged = std::memcmp(m_BuiltFromStreams, m_VertexStreams, sizeof(m_VertexStreams)) != 0;
    const bool switchChanged = m_AppliedCustomStreams != m_UseCustomVertexStreams;
    // With custom streams a changed list or switch rebuilds. Without them a changed list does not
    // matter, only the switch does; mesh mode is the exception and rebuilds on every call.
    if (m_UseCustomVertexStreams ? !(listChanged || switchChanged) : !(switchChanged || m_RenderMode == kRenderModeMesh))
        return false;

    std::memcpy(m_BuiltFromStreams, m_VertexStreams, sizeof(m_VertexStreams));
    m_AppliedCustomStreams = m_UseCustomVertexStreams;
    std::memset(m_ActiveStreams, kParticleVertexStreamEnd, sizeof(m_ActiveStreams));
    if (m_UseCustomVertexStreams || m_RenderMode == kRenderModeMesh)
    {
        // Mesh particles keep the custom list until their meshes choose the default one.
        int32_t n = 0;
        // Position always leads the active list, and the loop skips it where it stands in the
        // requested one: colour, position, normal becomes position, colour, normal. The bound on n
        // matters for a full list without position, whose last stream no longer fits.
        m_ActiveStreams[n++] = kParticleStreamPosition;
        for (int32_t i = 0; i < kMaxParticleVertexStreams && m_VertexStreams[i] != kParticleVertexStreamEnd; ++i)
        {
            if (m_VertexStreams[i] != kParticleStreamPosition && n < kMaxParticleVertexStreams)
                m_ActiveStreams[n++] = m_VertexStreams[i];
        }
    }
    else
    {
        std::memcpy(m_ActiveStreams, kDefaultStreams, sizeof(kDefaultStreams));
    }
    m_StreamLayout = PackParticleVertexStreams(m_ActiveStreams, GetInstanceID());
    // All renderers on non-custom streams share hash 0; only custom lists get a hash of their own.
    m_StreamListHash = m_UseCustomVertexStreams ? HashParticleVertexStreams(m_ActiveStreams) : 0;
    return true;
}

// Stores the box and asks for a transform update, since that pass derives the local box from it
// and copies it to the scene.
void ParticleSystemRenderer::SetBounds(const AABB& worldBounds)
{
    m_WorldBounds = worldBounds;
    ScheduleTransformUpdate();
}

template<class TransferFunction>
void ParticleSystemRenderer::TransferVertexStreams(TransferFunction& transfer)
{
    // Stored without the terminator, as a plain byte vector.
    dynamic_array<uint8_t> stored;
    if constexpr (!TransferFunction::kIsReading)
    {
        stored.resize_uninitialized(size_t(GetActiveVertexStreamsCount()));
        std::memcpy(stored.data(), m_VertexStreams, stored.size());
    }
    transfer.Transfer(stored, "m_VertexStreams");
    if constexpr (TransferFunction::kIsReading)
    {
        // Data without this field leaves the present list as it is.
        if (!WasFieldRead(transfer))
            return;
        size_t n = stored.size();
        // Cut before copying, so that both the streams and the end marker fit in the fixed array.
        if (n > size_t(kMaxParticleVertexStreams))
        {
            n = size_t(kMaxParticleVertexStreams);
            ReportFixedPlace("Particle System vertex stream list holds more than 45 streams; only the first 45 are used",
                kLogModeWarning, "", 0, GetInstanceID());
        }
        std::copy(stored.begin(), stored.begin() + n, m_VertexStreams);
        m_VertexStreams[n] = kParticleVertexStreamEnd;
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    static const char* const kMeshNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    // A remap pass is concerned only with references to other objects, so it visits the meshes and
    // skips the plain fields.
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        for (int32_t i = 0; i < 4; ++i)
            TransferMeshReference(transfer, m_Meshes[i], kMeshNames[i], 0);
    }
    else
    {
        transfer.SetVersion(kParticleSystemRendererVersion);
        // Kept from before the read so that a mode change can be noticed at the end.
        const uint16_t renderModeBefore = m_RenderMode;
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_SortMode, "m_SortMode");
        transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_LengthScale, "m_LengthScale");
        transfer.Transfer(m_SortingFudge, "m_SortingFudge");
        transfer.Transfer(m_NormalDirection, "m_NormalDirection");
        transfer.Transfer(m_RenderAlignment, "m_RenderAlignment");
        TransferWithNodeFlag(transfer, m_Pivot, "m_Pivot", uint32_t(kTransferMetaVectorValue));
        transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kTransferMetaNotAnimatable);
        // The flag and the byte list can end off alignment, so each is followed by an Align. These
        // calls and the field order are part of the stored format and have to stay the same for
        // reading and writing.
        transfer.Align();
        TransferVertexStreams(transfer);
        transfer.Align();
        for (int32_t i = 0; i < 4; ++i)
            TransferMeshReference(transfer, m_Meshes[i], kMeshNames[i], 0);
        transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
        // Conversions for older data. They come after all fields are read, because they depend on
        // the render mode and adjust the pivot and stream list already loaded.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.IsVersionAtMost(3) && m_RenderMode == kRenderModeMesh)
                m_RenderAlignment = 2;
            // Older data in this mode has its pivot halved: (1, 0, -0.5) becomes (0.5, 0, -0.25).
            if (transfer.IsVersionAtMost(3) && m_RenderMode == 1)
                m_Pivot = Vector3f(m_Pivot.x * 0.5f, m_Pivot.y * 0.5f, m_Pivot.z * 0.5f);
            if (transfer.IsVersionAtMost(2))
            {
                // Keeps this value if the data has no mask field, so the conversion still yields a
                // usable list.
                int32_t mask = kDefaultStoredStreamMask;
                transfer.Transfer(mask, "m_VertexStreamMask");
                ConvertStreamMask(mask, m_VertexStreams);
                // Only a mask that differs from the default turns custom streams on, and only up
                // to version 1; version 2 data keeps the switch as it was read above.
                if (transfer.IsVersionAtMost(1) && mask != kDefaultStoredStreamMask)
                    m_UseCustomVertexStreams = true;
            }
        }
        // Setting the applied switch to the opposite of the requested one makes
        // UpdateVertexStreams find a difference, whichever way the switch stands.
        if constexpr (TransferFunction::kIsReading)
        {
            // The vertex layout is built per render mode: a changed mode rebuilds it at the next
            // draw even when the stream lists are equal.
            if (m_RenderMode != renderModeBefore)
                m_AppliedCustomStreams = !m_UseCustomVertexStreams;
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ParticleSystemRenderer)
