#pragma once
// A renderer that is only a culling target for the light and caster culling tests: its node
// and its renderer data (world matrix, local bounds) are all the culling reads of it.
#include "Runtime/Rendering/Core/RendererInterface.h"

class CullingTestRenderer : public RendererInterface
{
public:
    CullingTestRenderer() : RendererInterface(0) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};
