#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/RenderSettings/SkyboxCubeCapture.h"
#include "Runtime/Rendering/Textures/Image.h"

bool RenderSkyboxToAmbientProbe(Material* skybox, SphericalHarmonicsL2& output)
{
    output.SetZero();
    if (skybox == nullptr)
        return false;
    bool readAll = true;
    // The sky's triangles face its centre: the back faces are never flipped for them.
    const bool captured = CaptureSkyboxCubeFaces(*skybox, kAmbientProbeFaceSize, false,
        [&](int32_t face, const Image& image, int32_t imageFormat, bool storesSRGB, bool read) {
            // Without one face the probe would be lopsided, not merely darker: none is given.
            readAll = read;
            if (read)
                AddAmbientProbeFace(face, static_cast<const uint8_t*>(image.data), imageFormat,
                    AmbientProbeNeedsLinearConversion(storesSRGB, GetActiveColorSpace()), output);
            return read;
        });
    if (!captured || !readAll)
    {
        output.SetZero();
        return false;
    }
    return true;
}
