// The table of scenes the harness knows, built from GfxSceneTable.def.
#include "Tests/GfxScene/GfxScene.h"

// Expands one scene list twice, first into extern declarations and then into an array of their
// addresses, so a scene added to the list is both declared and found. Lookup and listing walk that
// array in the list's order.
#define QUELT_GFX_SCENE(scene) extern const GfxScene scene;
#include "Tests/GfxScene/GfxSceneTable.def"
#undef QUELT_GFX_SCENE

namespace
{
const GfxScene* const kGfxScenes[] = {
#define QUELT_GFX_SCENE(scene) &scene,
#include "Tests/GfxScene/GfxSceneTable.def"
#undef QUELT_GFX_SCENE
};
} // namespace

const GfxScene* FindGfxScene(const std::string& name)
{
    for (const GfxScene* scene : kGfxScenes)
    {
        if (name == scene->name)
            return scene;
    }
    return nullptr;
}

std::string ListGfxScenes()
{
    std::string names;
    for (const GfxScene* scene : kGfxScenes)
    {
        if (!names.empty())
            names += ", ";
        names += scene->name;
    }
    return names;
}
