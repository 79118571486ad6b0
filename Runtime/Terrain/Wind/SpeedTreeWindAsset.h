#pragma once
// The wind description of one tree species as an asset (class 228, "SpeedTreeWindAsset"). Trees
// refer to it; the wind runtime animates its m_Wind.
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class SpeedTreeWindAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, NamedObject)

public:
    SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;

    /// Takes the wind out of the wind manager; local winds copied from it live on.
    void ReleaseBeforeDestroy() override;
    /// Lists the wind with the wind manager (once, however often it is applied).
    void ApplyLoadedState(int32_t mode) override;

    /// After the name: "m_Wind".
    QUELT_DECLARE_OBJECT_TRANSFERS

    SpeedTreeWind& GetWind() { return m_Wind; }
    const SpeedTreeWind& GetWind() const { return m_Wind; }

private:
    SpeedTreeWind m_Wind;
};

/// Registers class 228 with its factory; the terrain module's registration calls it. Main thread,
/// start-up.
void RegisterSpeedTreeWindAssetClass();
