#include "Runtime/Particles/Curves/MinMaxGradient.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr ColorRGBAf kMinMaxGradientWhite{1.0f, 1.0f, 1.0f, 1.0f};

Gradient* CreateParticleGradient(const Gradient* source)
{
    void* block = AllocateMemory(sizeof(Gradient), alignof(Gradient), kMemParticles);
    return source != nullptr ? ::new (block) Gradient(*source) : ::new (block) Gradient();
}

void FreeParticleGradient(Gradient*& gradient)
{
    if (gradient == nullptr)
        return;
    gradient->~Gradient();
    FreeMemory(gradient, kMemParticles);
    gradient = nullptr;
}

ColorRGBAf LerpColor(const ColorRGBAf& from, const ColorRGBAf& to, float t)
{
    return ColorRGBAf{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
        from.a + (to.a - from.a) * t};
}
} // namespace

MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : m_MinGradient(other.m_MinGradient != nullptr ? CreateParticleGradient(other.m_MinGradient) : nullptr)
    , m_MaxGradient(other.m_MaxGradient != nullptr ? CreateParticleGradient(other.m_MaxGradient) : nullptr)
    , m_MinColor(other.m_MinColor)
    , m_MaxColor(other.m_MaxColor)
    , m_MinMaxState(other.m_MinMaxState)
{
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    ReleaseGradients();
    m_MinGradient = other.m_MinGradient != nullptr ? CreateParticleGradient(other.m_MinGradient) : nullptr;
    m_MaxGradient = other.m_MaxGradient != nullptr ? CreateParticleGradient(other.m_MaxGradient) : nullptr;
    m_MinColor = other.m_MinColor;
    m_MaxColor = other.m_MaxColor;
    m_MinMaxState = other.m_MinMaxState;
    return *this;
}

void MinMaxGradient::Reset(int16_t mode)
{
    m_MinColor = kMinMaxGradientWhite;
    m_MaxColor = kMinMaxGradientWhite;
    if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

void MinMaxGradient::SetMode(int16_t mode)
{
    // A stored mode past the known ones would leave the evaluation without its gradients.
    m_MinMaxState = (mode >= kMinMaxGradientColor && mode <= kMinMaxGradientRandomColor) ? mode : int16_t(kMinMaxGradientColor);
    const bool needsMax = m_MinMaxState == kMinMaxGradientGradient || m_MinMaxState == kMinMaxGradientTwoGradients
        || m_MinMaxState == kMinMaxGradientRandomColor;
    if (needsMax && m_MaxGradient == nullptr)
        m_MaxGradient = CreateParticleGradient(nullptr);
    if (m_MinMaxState == kMinMaxGradientTwoGradients && m_MinGradient == nullptr)
        m_MinGradient = CreateParticleGradient(nullptr);
}

void MinMaxGradient::ReleaseGradients()
{
    FreeParticleGradient(m_MinGradient);
    FreeParticleGradient(m_MaxGradient);
}

ColorRGBAf MinMaxGradient::Evaluate(float t, float random) const
{
    switch (m_MinMaxState)
    {
    case kMinMaxGradientGradient:
        return m_MaxGradient->Evaluate(t);
    case kMinMaxGradientTwoColors:
        return LerpColor(m_MinColor, m_MaxColor, random);
    case kMinMaxGradientTwoGradients:
        return LerpColor(m_MinGradient->Evaluate(t), m_MaxGradient->Evaluate(t), random);
    case kMinMaxGradientRandomColor:
        return m_MaxGradient->Evaluate(random);
    default:
        return m_MaxColor;
    }
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        // No field refers to an object.
        return;
    }
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_MinMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(m_MinColor, "minColor");
        transfer.Transfer(m_MaxColor, "maxColor");
        Gradient storedMax = m_MaxGradient != nullptr ? *m_MaxGradient : Gradient();
        Gradient storedMin = m_MinGradient != nullptr ? *m_MinGradient : Gradient();
        transfer.Transfer(storedMax, "maxGradient");
        transfer.Transfer(storedMin, "minGradient");
        if constexpr (TransferFunction::kIsReading)
        {
            SetMode(m_MinMaxState);
            if (m_MaxGradient != nullptr)
                *m_MaxGradient = storedMax;
            if (m_MinGradient != nullptr)
                *m_MinGradient = storedMin;
        }
    }
}

QUELT_INSTANTIATE_STREAM_TRANSFERS(MinMaxGradient)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(MinMaxGradient, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(MinMaxGradient, TypeCheckedReadTransfer)
