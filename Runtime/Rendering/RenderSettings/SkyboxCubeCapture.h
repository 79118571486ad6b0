#pragma once
// A skybox drawn into the six faces of a small cube, one face after the other, into one pooled
// temporary render texture that each face is read back from: the ambient probe and the GI's
// environment both integrate what it reads. Main thread; every draw and read-back goes through the
// calling thread's graphics device.
#include <cstdint>
#include <functional>

class Material;
class Image;

/// What a face's read-back gives its reader: the face (0..5, the faces of GetAmbientProbeFace),
/// the image (when `read`), its texture format (ARGBFloat from a half-float target, else ARGB32)
/// and whether the target stores sRGB values. The answer says whether to go on to the next face.
using SkyboxCubeFaceReader =
    std::function<bool(int32_t face, const Image& image, int32_t imageFormat, bool storesSRGB, bool read)>;

/// Draws `skybox` (its six passes, one a face, when it has six, else its sphere) into a
/// `faceSize`² target, half floats where the device renders them, else 8 bits a channel: each face
/// 90° wide, cleared to transparent black, drawn with the back faces flipped when
/// `flipBackfaces`, read back and handed to `reader`. Begins a frame when none is open and ends it;
/// gives back the render state, the target and the projection flip the caller had. False, calling
/// nothing, when the device is missing or lost or no target can be made.
bool CaptureSkyboxCubeFaces(Material& skybox, int32_t faceSize, bool flipBackfaces, const SkyboxCubeFaceReader& reader);
