#include "Runtime/Rendering/Renderers/LineParameters.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

LineParameters::LineParameters(const LineParameters& source)
    : m_MemLabel(source.m_MemLabel),
      widthMultiplier(source.widthMultiplier),
      // The curve's copy takes its key array's label and exactly its keys: no block for none.
      widthCurve(source.widthCurve),
      colorGradient(source.colorGradient),
      numCornerVertices(source.numCornerVertices),
      numCapVertices(source.numCapVertices),
      alignment(source.alignment),
      textureMode(source.textureMode),
      generateLightingData(source.generateLightingData)
{
}

LineParameters* LineParameters::Create(MemLabelIdentifier label)
{
    return new (AllocateMemory(sizeof(LineParameters), 16, label)) LineParameters(label);
}

LineParameters* LineParameters::CreateCopy(const LineParameters& source)
{
    return new (AllocateMemory(sizeof(LineParameters), 16, source.m_MemLabel)) LineParameters(source);
}

void LineParameters::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    this->~LineParameters();
    FreeMemory(this, label);
}

LineParameters& MakeLineParametersUnique(LineParameters*& slot)
{
    // A plain read: only the holder that sees the count 1 writes, and nobody else holds it then.
    if (slot->m_RefCount.load(std::memory_order_relaxed) == 1)
        return *slot;
    LineParameters* copy = LineParameters::CreateCopy(*slot);
    slot->Release();
    slot = copy;
    return *copy;
}
