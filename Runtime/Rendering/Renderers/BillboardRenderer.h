#pragma once
// The billboard renderer (class 227) as far as the level-of-detail code needs it: a renderer of
// type 9 that a LOD group can list as its last level, which the LOD group manager recognises by
// class. Billboard assets and their drawing belong to a later subsystem: this class draws nothing
// (no render-node handler is registered for its type) and stores only the shared renderer fields.
// Main thread.
#include "Runtime/Rendering/Renderers/Renderer.h"

class BillboardRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer)

public:
    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;
};
