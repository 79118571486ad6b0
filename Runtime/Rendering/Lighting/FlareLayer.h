#pragma once
// The component (class 124, no fields of its own) that makes the camera on its GameObject draw
// lens flares: while enabled on an active GameObject the camera has a fade table in the
// FlareManager. Main thread.
#include "Runtime/Objects/Behaviours/Behaviour.h"

class FlareLayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)

public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~FlareLayer() override;

    /// The behaviour's fields only.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Registers the GameObject's camera (a null camera when there is none).
    void AddToManager() override;
    void RemoveFromManager() override;
};
