/*
 * Holds a value over normalised time as a constant, a random pick between two constants, a curve,
 * or a random pick between two curves. The curves are heap records made on demand and owned by the
 * object, each pairing editable keys with an optimized form built from them. Keys are stored
 * unscaled, while the optimized form has m_Scalar baked in. A change to the mode, the scalar or
 * the keys therefore has to be followed by RefreshOptimizedFlag, which rebuilds the forms and sets
 * the flag that Evaluate and the range queries use to choose between the two.
 */
#include "Runtime/Particles/Curves/MinMaxCurve.h"

#include <cmath>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxPolyCurves.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Scalars no larger than this in size count as zero when a flat curve is made.
constexpr float kMinMaxFlatThreshold = 0.000001f;

// Placement new into a block from the particle allocator, so a record must go back through
// FreeMinMaxCurveObject and never through delete.
MinMaxCurveObject* CreateMinMaxCurveObject()
{
    void* block = AllocateMemory(sizeof(MinMaxCurveObject), 16, kMemParticles);
    return ::new (block) MinMaxCurveObject();
}

// Deep copy, so two MinMaxCurve objects never share a record. Null stays null, which keeps a
// missing curve missing in the copy.
MinMaxCurveObject* CopyMinMaxCurveObject(const MinMaxCurveObject* source)
{
    if (source == nullptr)
        return nullptr;
    MinMaxCurveObject* copy = CreateMinMaxCurveObject();
    copy->curve = source->curve;
    copy->optimized = source->optimized;
    return copy;
}

// FreeMemory gets only the raw block, so the destructor is run by hand first. The pointer is taken
// by reference and cleared, which makes a second call harmless.
void FreeMinMaxCurveObject(MinMaxCurveObject*& object)
{
    if (object == nullptr)
        return;
    object->~MinMaxCurveObject();
    FreeMemory(object, kMemParticles);
    object = nullptr;
}

void SetCurveKeys(AnimationCurveFloat& curve, const AnimationCurveFloat::KeyframeType* keys)
{
    curve.SetKeys(keys, 2);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// The keys hold 1 or 0 and not the value itself, because the scalar is multiplied in later. With a
// scalar of 5 the keys are 1 and the curve yields 1 * 5 = 5; storing 5 would yield 25.
void SetCurveFlat(AnimationCurveFloat& curve, float reference)
{
    const float v = std::fabs(reference) > kMinMaxFlatThreshold ? 1.0f : 0.0f;
    const AnimationCurveFloat::KeyframeType keys[2] = {{0.0f, v, 0.0f, 0.0f}, {1.0f, v, 0.0f, 0.0f}};
    SetCurveKeys(curve, keys);
}

// Rises from 0 at time 0 to 1 at time 1; with a scalar of 3 the scaled value runs from 0 to 3.
void SetCurveRamp(AnimationCurveFloat& curve)
{
    const AnimationCurveFloat::KeyframeType keys[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    SetCurveKeys(curve, keys);
}

// Accepts the ends in either order: OrderedRange(0, -2) gives -2 to 0.
ParticleValueRange OrderedRange(float a, float b)
{
    return ParticleValueRange{a < b ? a : b, a > b ? a : b};
}
} // namespace

MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
    : m_MinMaxState(other.m_MinMaxState)
    , m_Flags(other.m_Flags)
    , m_MinScalar(other.m_MinScalar)
    , m_Scalar(other.m_Scalar)
    , m_MinCurve(CopyMinMaxCurveObject(other.m_MinCurve))
    , m_MaxCurve(CopyMinMaxCurveObject(other.m_MaxCurve))
{
}

// The self-assignment check is essential: ReleaseCurves would otherwise free the very records that
// are copied afterwards.
MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    ReleaseCurves();
    m_MinMaxState = other.m_MinMaxState;
    m_Flags = other.m_Flags;
    m_MinScalar = other.m_MinScalar;
    m_Scalar = other.m_Scalar;
    m_MinCurve = CopyMinMaxCurveObject(other.m_MinCurve);
    m_MaxCurve = CopyMinMaxCurveObject(other.m_MaxCurve);
    return *this;
}

// A record made here has no keys set by this class yet, so callers inside follow up with
// SetMinCurveFlat. Writing through the returned reference does not rebuild the optimized form. The
// reference ends with the record, at ReleaseCurves.
AnimationCurveFloat& MinMaxCurve::EditMinCurve()
{
    if (m_MinCurve == nullptr)
        m_MinCurve = CreateMinMaxCurveObject();
    return m_MinCurve->curve;
}

AnimationCurveFloat& MinMaxCurve::EditMaxCurve()
{
    if (m_MaxCurve == nullptr)
        m_MaxCurve = CreateMinMaxCurveObject();
    return m_MaxCurve->curve;
}

// Requires the record to exist, so EditMinCurve comes first wherever it may be missing.
void MinMaxCurve::SetMinCurveFlat()
{
    SetCurveFlat(m_MinCurve->curve, m_MinScalar);
}

void MinMaxCurve::SetMaxCurveFlat()
{
    SetCurveFlat(m_MaxCurve->curve, m_Scalar);
}

// Creates missing curves as flat ones, then builds the optimized forms the mode uses. One flag
// covers both curves, so a two-curve mode succeeds only if both builds do; after a failure of the
// maximum curve the minimum one is not built at all.
bool MinMaxCurve::BuildOptimizedCurves()
{
    if (m_MaxCurve == nullptr)
    {
        EditMaxCurve();
        SetMaxCurveFlat();
    }
    const bool ok = m_MaxCurve->optimized.BuildFromCurveScaled(m_MaxCurve->curve, m_Scalar);
    if (m_MinMaxState != kMinMaxCurveTwoCurves)
        return ok;
    if (m_MinCurve == nullptr)
    {
        EditMinCurve();
        SetMinCurveFlat();
    }
    // Both curves are scaled by scalar: minScalar belongs to the two-constant mode only.
    return ok && m_MinCurve->optimized.BuildFromCurveScaled(m_MinCurve->curve, m_Scalar);
}

// Only returns the answer, despite its name; RefreshOptimizedFlag stores it. Constant modes have
// no curve to optimize and never carry the flag.
bool MinMaxCurve::UpdateOptimizedFlag()
{
    if (m_MinMaxState == kMinMaxCurveScalar || m_MinMaxState == kMinMaxCurveTwoScalars)
        return false;
    return BuildOptimizedCurves();
}

// Changes just the optimized bit and keeps the other flags. Call it after the mode, the scalar and
// the keys are in place, since the build reads all three.
void MinMaxCurve::RefreshOptimizedFlag()
{
    const bool optimized = UpdateOptimizedFlag();
    m_Flags = static_cast<uint8_t>(optimized ? (m_Flags | kFlagOptimized) : (m_Flags & ~kFlagOptimized));
}

bool MinMaxCurve::SupportsPolyCurves() const
{
    if (m_MinMaxState == kMinMaxCurveScalar || m_MinMaxState == kMinMaxCurveTwoScalars)
        return true;
    // A missing curve stands for the flat curve BuildOptimizedCurves would make: usable.
    if (m_MaxCurve != nullptr && PolyCurve::CheckCurve(m_MaxCurve->curve) != PolyCurve::kUsable)
        return false;
    if (m_MinMaxState == kMinMaxCurveTwoCurves && m_MinCurve != nullptr
        && PolyCurve::CheckCurve(m_MinCurve->curve) != PolyCurve::kUsable)
        return false;
    return true;
}

void MinMaxCurve::ReleaseCurves()
{
    FreeMinMaxCurveObject(m_MinCurve);
    FreeMinMaxCurveObject(m_MaxCurve);
}

// Curves left from an earlier mode are flattened to the new value even when the new mode ignores
// them, so no old keys come back on a later switch. Curve modes then overwrite the curves they use
// with the ramp: Reset(kMinMaxCurveCurve, 3) yields 3t. Returns whether the optimized forms could
// be built.
bool MinMaxCurve::Reset(int16_t mode, float value)
{
    m_Flags = static_cast<uint8_t>(m_Flags & ~kFlagOptimized);
    m_MinMaxState = mode;
    m_MinScalar = value;
    m_Scalar = value;
    if (m_MinCurve != nullptr)
        SetMinCurveFlat();
    if (m_MaxCurve != nullptr)
        SetMaxCurveFlat();
    if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves)
    {
        if (m_MaxCurve == nullptr)
        {
            EditMaxCurve();
            SetMaxCurveFlat();
        }
        SetCurveRamp(m_MaxCurve->curve);
        if (mode == kMinMaxCurveTwoCurves)
        {
            if (m_MinCurve == nullptr)
            {
                EditMinCurve();
                SetMinCurveFlat();
            }
            SetCurveRamp(m_MinCurve->curve);
        }
    }
    RefreshOptimizedFlag();
    return IsOptimized();
}

ParticleValueRange MinMaxCurve::GetValueRange() const
{
    if (m_MinMaxState == kMinMaxCurveScalar)
        return OrderedRange(0.0f, m_Scalar);
    if (m_MinMaxState == kMinMaxCurveTwoScalars)
        return OrderedRange(m_MinScalar, m_Scalar);
    // Starts inverted, so the first curve value found replaces both ends. The keys are unscaled,
    // hence the multiplication at the end.
    ParticleValueRange range{INFINITY, -INFINITY};
    if (m_MaxCurve != nullptr)
        GetCurveValueRange(range, m_MaxCurve->curve);
    if (m_MinMaxState == kMinMaxCurveTwoCurves && m_MinCurve != nullptr)
        GetCurveValueRange(range, m_MinCurve->curve);
    // A negative scalar leaves the first value above the second, as the callers expect.
    return ParticleValueRange{range.minimum * m_Scalar, range.maximum * m_Scalar};
}

ParticleValueRange MinMaxCurve::GetIntegratedRange() const
{
    // The integral of a constant grows in a straight line from 0 over the unit time span, so a
    // scalar of 3 covers 0 to 3.
    if (m_MinMaxState == kMinMaxCurveScalar)
        return OrderedRange(0.0f, m_Scalar);
    if (m_MinMaxState == kMinMaxCurveTwoScalars)
        return OrderedRange(m_MinScalar, m_Scalar);
    // Both kinds of form need the same order: load the curves, integrate, then ask for the range.
    if (IsOptimized())
    {
        MinMaxOptimizedPolyCurves forms;
        forms.FromMinMaxCurve(*this);
        forms.Integrate();
        return forms.GetIntegratedRange();
    }
    MinMaxPolyCurves forms;
    forms.FromMinMaxCurve(*this);
    forms.Integrate();
    return forms.GetIntegratedRange();
}

ParticleValueRange MinMaxCurve::GetDoubleIntegratedRange() const
{
    // Integrated twice, a constant gives scalar * t * t / 2, so a scalar of 3 ends at 1.5.
    if (m_MinMaxState == kMinMaxCurveScalar)
        return OrderedRange(0.0f, m_Scalar / 2.0f);
    if (m_MinMaxState == kMinMaxCurveTwoScalars)
        return OrderedRange(m_MinScalar / 2.0f, m_Scalar / 2.0f);
    if (IsOptimized())
    {
        MinMaxOptimizedPolyCurves forms;
        forms.FromMinMaxCurve(*this);
        forms.DoubleIntegrate();
        return forms.GetDoubleIntegratedRange();
    }
    MinMaxPolyCurves forms;
    forms.FromMinMaxCurve(*this);
    forms.DoubleIntegrate();
    return forms.GetDoubleIntegratedRange();
}

float MinMaxCurve::Evaluate(float t, float random) const
{
    switch (m_MinMaxState)
    {
    case kMinMaxCurveScalar:
        return m_Scalar;
    case kMinMaxCurveTwoScalars:
        // Random 0 gives the minimum and 1 the scalar: with 2 and 6, a random of 0.25 gives 3.
        return m_MinScalar + (m_Scalar - m_MinScalar) * random;
    default:
        break;
    }
    const bool optimized = IsOptimized();
    auto evaluate = [optimized, t, this](const MinMaxCurveObject* object) {
        // A missing curve counts as a flat 1 times the scalar.
        if (object == nullptr)
            return m_Scalar;
        // The optimized form already contains the scalar; only the plain keys are multiplied here.
        // Multiplying both would apply it twice.
        return optimized ? object->optimized.Evaluate(t) : object->curve.EvaluateWithoutCache(t) * m_Scalar;
    };
    const float high = evaluate(m_MaxCurve);
    if (m_MinMaxState != kMinMaxCurveTwoCurves)
        return high;
    // The same random blends both curves at one time t, so a particle that keeps its random stays
    // at the same relative height between them.
    const float low = evaluate(m_MinCurve);
    return low + (high - low) * random;
}

// Leaves an existing curve untouched; only a missing one is made, and flat.
MinMaxCurveObject& MinMaxCurve::EnsureMaxCurve()
{
    if (m_MaxCurve == nullptr)
    {
        EditMaxCurve();
        SetMaxCurveFlat();
    }
    return *m_MaxCurve;
}

MinMaxCurveObject& MinMaxCurve::EnsureMinCurve()
{
    if (m_MinCurve == nullptr)
    {
        EditMinCurve();
        SetMinCurveFlat();
    }
    return *m_MinCurve;
}

// After this, the curves used by the mode can be dereferenced without a null check, which Transfer
// relies on.
void MinMaxCurve::EnsureCurvesOfMode()
{
    if (m_MinMaxState == kMinMaxCurveCurve || m_MinMaxState == kMinMaxCurveTwoCurves)
        EnsureMaxCurve();
    if (m_MinMaxState == kMinMaxCurveTwoCurves)
        EnsureMinCurve();
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        // No field refers to an object; the kind still leaves the records the mode needs.
        EnsureCurvesOfMode();
        return;
    }
    else
    {
        transfer.SetVersion(2);
        // Going through an unsigned type turns a negative mode into a large number, so the single
        // upper bound below rejects it as well: -1 becomes 65535 and falls back to the scalar
        // mode.
        uint16_t storedMode = uint16_t(m_MinMaxState);
        transfer.Transfer(storedMode, "minMaxState");
        transfer.Align();
        transfer.Transfer(m_Scalar, "scalar");
        transfer.Transfer(m_MinScalar, "minScalar");
        if constexpr (TransferFunction::kIsReading)
        {
            // An unknown mode would reach evaluation paths whose curves were never made.
            m_MinMaxState = storedMode <= uint16_t(kMinMaxCurveTwoScalars) ? int16_t(storedMode) : int16_t(kMinMaxCurveScalar);
        }
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.IsVersionAtMost(1) && m_MinMaxState == kMinMaxCurveTwoScalars)
            {
                // The first form kept the two constants as the first keys of the curves.
                const float storedScalar = m_Scalar;
                // With a stored scalar of 4 and a first minCurve key of 0.5, the minimum constant
                // becomes 2. A curve without keys gives 0.
                AnimationCurveFloat constants;
                transfer.Transfer(constants, "minCurve");
                m_MinScalar = constants.GetKeyCount() != 0 ? constants.GetKey(0).value * storedScalar : 0.0f;
                transfer.Transfer(constants, "maxCurve");
                m_Scalar = constants.GetKeyCount() != 0 ? constants.GetKey(0).value * storedScalar : 0.0f;
            }
        }
        EnsureCurvesOfMode();
        // Curves the mode does not use are neither stored nor replaced by what a file holds.
        const bool usesMax = m_MinMaxState == kMinMaxCurveCurve || m_MinMaxState == kMinMaxCurveTwoCurves;
        const bool usesMin = m_MinMaxState == kMinMaxCurveTwoCurves;
        AnimationCurveFloat unused;
        transfer.Transfer(usesMax ? m_MaxCurve->curve : unused, "maxCurve");
        // A read may have filled the placeholder from maxCurve, so it is emptied before it stands
        // in for minCurve.
        unused = AnimationCurveFloat();
        transfer.Transfer(usesMin ? m_MinCurve->curve : unused, "minCurve");
        if constexpr (TransferFunction::kIsReading)
        {
            if (usesMax)
                m_MaxCurve->curve.InvalidateCache();
            if (usesMin)
                m_MinCurve->curve.InvalidateCache();
            // The optimized forms and the flag are not transferred, so they are rebuilt here, once
            // the mode, the scalar and the keys have all been read.
            RefreshOptimizedFlag();
        }
    }
}

// The body of Transfer is visible only in this file, so each kind of transfer used elsewhere has
// to be instantiated here, or linking fails.
QUELT_INSTANTIATE_STREAM_TRANSFERS(MinMaxCurve)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(MinMaxCurve, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(MinMaxCurve, TypeCheckedReadTransfer)
