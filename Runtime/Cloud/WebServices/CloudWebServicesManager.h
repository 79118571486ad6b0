#pragma once
// The cloud web services' global manager (class 301). It stores nothing: every transfer kind
// reads and writes no field, so a file's record of it loads as an empty object. Main thread.
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class CloudWebServicesManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager)

public:
    CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode);

    /// No fields.
    QUELT_DECLARE_OBJECT_TRANSFERS
};
