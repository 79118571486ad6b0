#pragma once
// The settings a GI scene of the harness solves under, installed as the global managers: lightmap
// settings with real-time lightmaps on, non-directional, a static (black) environment, and graphics
// settings giving the GI every processor, so that the worker count is the one the scene asks its
// runtime manager for. Restore puts back the managers Install found and destroys its own.
//
//     GfxSceneGISettings settings;
//     if (!settings.Install()) ...
//     settings.lightmaps->GetEnlightenSceneMapping() ...
//     settings.Restore();
//
// Main thread.
class GameManager;
class GraphicsSettings;
class LightmapSettings;

struct GfxSceneGISettings
{
    LightmapSettings* lightmaps = nullptr;
    GraphicsSettings* graphics = nullptr;

    /// False when either could not be made (nothing is installed then).
    bool Install();
    void Restore();

private:
    GameManager* m_PreviousLightmaps = nullptr;
    GameManager* m_PreviousGraphics = nullptr;
    bool m_Installed = false;
};
