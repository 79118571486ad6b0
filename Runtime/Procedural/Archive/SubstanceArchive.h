#pragma once
// The asset that carries one procedural package (class 184, a NamedObject). The bytes live in a
// reference-counted SubstancePackageData that the archive creates with itself and that every
// material using the package shares. Main thread, except that a loading thread reads the object
// it fills.
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class SubstancePackageData;

class SubstanceArchive : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)

public:
    /// An archive with an empty package.
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Drops the archive's reference to its package data.
    ~SubstanceArchive() override;

    /// Empties the package (the stored linked binaries stay with the shared data).
    void Reset() override;
    /// Records this archive as the package data's owner.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_Name", then "m_PackageData" (vector of UInt8, aligned after the array and the field).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Never null while the archive lives; take a reference (Retain) to keep it longer.
    SubstancePackageData* GetPackageData() const { return m_PackageData; }

private:
    SubstancePackageData* m_PackageData = nullptr;
};
