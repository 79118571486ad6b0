#pragma once
// The engine's GI system: the kit's system, whose solution-space update also reports into the
// shared record of the system's atlas that its textures were written and must be uploaded. It
// holds two references on the record (one per output kind attached) and owns neither the record
// nor its textures. Made by the HLRT manager's system factory.
#include "Runtime/GI/Kit/CpuSystem.h"

struct AtlasTextureSet;

class AtlasedSystem final : public Enlighten::CpuSystem
{
public:
    AtlasedSystem();

    /// The system's solution space is brought up to date only when one of its outputs is
    /// requested; then the atlas's irradiance and directionality textures are marked dirty and
    /// their updated flags set from the space. No lock: it runs on whichever GI thread solved
    /// the system.
    bool UpdateSolutionSpaces(const Enlighten::RadiositySolveSettings& settings) override;

    /// Main thread, before the system's first solve: the record the system reports into (its two
    /// references are the caller's to add).
    void SetAtlas(AtlasTextureSet* atlas) { m_Atlas = atlas; }
    AtlasTextureSet* GetAtlas() const { return m_Atlas; }

private:
    /// Gives back the two references on the atlas.
    ~AtlasedSystem() override;

    AtlasTextureSet* m_Atlas = nullptr;
};
