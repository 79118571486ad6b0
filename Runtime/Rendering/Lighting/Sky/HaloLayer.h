#pragma once
// A component of no fields and no behaviour (class 125) that scene files may carry on cameras:
// halos are drawn for every camera whether it has one or not. It is kept so that such files load
// and write back unchanged. Main thread.
#include "Runtime/Objects/Behaviours/Behaviour.h"

class HaloLayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(HaloLayer, Behaviour)

public:
    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~HaloLayer() override;

    /// The behaviour's fields only.
    QUELT_DECLARE_OBJECT_TRANSFERS

    void AddToManager() override {}
    void RemoveFromManager() override {}
};
