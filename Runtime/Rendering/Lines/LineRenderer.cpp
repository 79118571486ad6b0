/*
 * Edits, resets and serialises the points and settings of a line, which geometry jobs may still be
 * reading through references of their own. A writer therefore asks for a private block first and
 * takes its array reference from that result, since the slot may point to a new block afterwards.
 * Script edits of the points end by scheduling a transform update, which computes the bounds
 * again.
 */
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Geometry/LineSimplification.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(LineRenderer, 120, &LineRenderer::InitializeClass, nullptr,
    &LineRenderer::CleanupClass)

namespace
{
void ReportLineError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

// Valid indices run from 0 to count - 1: with 2 points, 1 passes and 2 is outside, and an empty
// line has no valid index.
bool IsOutside(int32_t index, size_t count)
{
    return index < 0 || size_t(index) >= count;
}
} // namespace

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeLine, label, mode)
    , m_Parameters(LineParameters::Create(label))
    , m_Positions(LinePositionsBlock::Create(label))
{
    SetMotionVectorGenerationMode(0);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

// Gives back the renderer's references instead of deleting the blocks: a pending geometry job
// holds its own, and the points then live until that job drops it.
LineRenderer::~LineRenderer()
{
    m_Parameters->Release();
    m_Positions->Release();
}

void LineRenderer::InitializeClass()
{
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterLineRendererCallbacks();
    RegisterLineRendererAnimationBinding();
}

void LineRenderer::CleanupClass()
{
    UnregisterLineRendererCallbacks();
    CleanupLineRendererAnimationBinding();
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    m_Loop = false;
    dynamic_array<Vector3f>& positions = MakeLinePositionsUnique(m_Positions).positions;
    positions.clear();
    positions.shrink_to_fit();
    positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    positions.push_back(Vector3f(0.0f, 0.0f, 1.0f));

    LineParameters& parameters = MakeLineParametersUnique(m_Parameters);
    parameters.widthMultiplier = 1.0f;
    parameters.widthCurve.GetKeys().clear();
    // The keys were cleared directly through GetKeys, so the curve's cache has to be dropped
    // separately.
    parameters.widthCurve.InvalidateCache();
    parameters.widthCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    const GradientColorKey colors[2] = {{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    parameters.colorGradient.SetColorKeys(colors, 2);
    parameters.colorGradient.SetAlphaKeys(alphas, 2);
    parameters.numCornerVertices = 0;
    parameters.numCapVertices = 0;
    parameters.alignment = 0;
    parameters.textureMode = 0;
    parameters.generateLightingData = false;
}

void LineRenderer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    ScheduleTransformUpdate();
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    LineParameters::Validate(m_Parameters);
}

int32_t LineRenderer::GetPositionCount() const
{
    return int32_t(m_Positions->positions.size());
}

void LineRenderer::SetPositionCount(int32_t count)
{
    dynamic_array<Vector3f>& positions = MakeLinePositionsUnique(m_Positions).positions;
    if (count < 0)
    {
        ReportLineError("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", GetInstanceID());
        positions.clear();
    }
    else
    {
        // Growing from 3 to 5 keeps the first three points and appends two at the origin;
        // shrinking cuts the tail off.
        positions.resize_initialized(size_t(count), Vector3f(0.0f, 0.0f, 0.0f));
    }
    ScheduleTransformUpdate();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    dynamic_array<Vector3f>& positions = MakeLinePositionsUnique(m_Positions).positions;
    if (IsOutside(index, positions.size()))
        ReportLineError("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    else
        positions[size_t(index)] = position;
    ScheduleTransformUpdate();
}

Vector3f LineRenderer::GetPosition(int32_t index) const
{
    const dynamic_array<Vector3f>& positions = m_Positions->positions;
    if (IsOutside(index, positions.size()))
    {
        ReportLineError("LineRenderer.GetPosition index out of bounds!", GetInstanceID());
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return positions[size_t(index)];
}

void LineRenderer::SetPositions(const Vector3f* source, int32_t count)
{
    dynamic_array<Vector3f>& positions = MakeLinePositionsUnique(m_Positions).positions;
    // The clamp to 0 comes before the cast, since -1 as size_t would be huge and min would then
    // pick every point. With 3 points, a count of 5 copies 3, and a count of 2 leaves the third as
    // it was.
    const size_t copied = std::min(size_t(std::max(count, 0)), positions.size());
    if (copied != 0 && source != nullptr)
        std::memcpy(positions.data(), source, sizeof(Vector3f) * copied);
    ScheduleTransformUpdate();
}

int32_t LineRenderer::GetPositions(Vector3f* out, int32_t length) const
{
    const dynamic_array<Vector3f>& positions = m_Positions->positions;
    size_t copied = positions.size();
    // The sign is tested before the cast for the same reason as in SetPositions. Room for 2 of 3
    // points reports the error, copies 2 and answers 2; a negative length copies none.
    if (length < 0 || size_t(length) < positions.size())
    {
        ReportLineError("LineRenderer.GetPositions array is too small!", GetInstanceID());
        copied = size_t(std::max(length, 0));
    }
    if (copied != 0 && out != nullptr)
        std::memcpy(out, positions.data(), sizeof(Vector3f) * copied);
    return int32_t(copied);
}

void LineRenderer::Simplify(float tolerance)
{
    dynamic_array<int32_t> kept(kMemDynamicArray);
    // The indices are worked out on the block as it is, perhaps still shared, and stay right for
    // the private copy because that holds the same points in the same order. Kept indices 0, 3, 4
    // move point 3 to place 1 and point 4 to place 2, and the size becomes 3.
    ComputePointsToKeep3D(m_Positions->positions.data(), GetPositionCount(), tolerance, kept);
    dynamic_array<Vector3f>& positions = MakeLinePositionsUnique(m_Positions).positions;
    // The kept indices increase, so moving each point to the front never overwrites one still read.
    for (size_t k = 0; k < kept.size(); ++k)
        positions[k] = positions[size_t(kept[k])];
    positions.resize_uninitialized(kept.size());
    ScheduleTransformUpdate();
}

void LineRenderer::SetUseWorldSpace(bool useWorldSpace)
{
    m_UseWorldSpace = useWorldSpace;
    // The flag decides whether the points' box is taken as the world or the local bounds, so both
    // must be computed again.
    ScheduleTransformUpdate();
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        // Reading overwrites the points in place, so the block must be private first; writing only
        // looks at them and can use a shared block. The settings below follow the same rule.
        if constexpr (TransferFunction::kIsReading)
            MakeLinePositionsUnique(m_Positions);
        transfer.Transfer(m_Positions->positions, "m_Positions");
        if constexpr (TransferFunction::kIsReading)
            MakeLineParametersUnique(m_Parameters);
        transfer.Transfer(*m_Parameters, "m_Parameters");
        transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
        transfer.Transfer(m_Loop, "m_Loop");
        // The two flags before this are smaller than the stream's alignment, so padding follows
        // them.
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LineRenderer)
