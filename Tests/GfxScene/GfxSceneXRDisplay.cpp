/*
 * Composes an eye's world-to-clip matrix from row-major factors that act on column vectors, so the
 * rightmost applies first: the sideways shift, then the view, then the projection.
 */
#include "Tests/GfxScene/GfxSceneXRDisplay.h"

GfxSceneCubeMatrix GfxSceneXRMultiply(const GfxSceneCubeMatrix& a, const GfxSceneCubeMatrix& b)
{
    GfxSceneCubeMatrix product {};
    // Accumulates into the product, which therefore has to start zeroed.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                product[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
    return product;
}

GfxSceneCubeMatrix GfxSceneXREyeViewProjection(int32_t eye, const GfxSceneCubeMatrix& view, double separation,
    double nearPlane, double farPlane)
{
    const GfxSceneCubeMatrix shift {1, 0, 0, eye == 0 ? separation * 0.5 : -separation * 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,
        0, 1};
    GfxSceneCubeMatrix turned = view;
    // Elements 8 to 11 are the third row, so only eye z changes sign.
    for (int column = 0; column < 4; ++column)
        turned[8 + column] = -turned[8 + column];
    const double n = nearPlane;
    const double f = farPlane;
    const auto part = [](double low, double high, double from) { return low + (high - low) * from; };
    const double eyeL = kGfxSceneXRTangents[eye][0] * n, eyeR = kGfxSceneXRTangents[eye][1] * n;
    const double eyeB = kGfxSceneXRTangents[eye][2] * n, eyeT = kGfxSceneXRTangents[eye][3] * n;
    // Narrows the near-plane extents to the shown region: for -1 to 1, offset 0.15 and size 0.7
    // give -0.7 to 0.7.
    const double l = part(eyeL, eyeR, kGfxSceneXRDeviceViewOffset);
    const double r = part(eyeL, eyeR, kGfxSceneXRDeviceViewOffset + kGfxSceneXRDeviceViewSize);
    const double b = part(eyeB, eyeT, kGfxSceneXRDeviceViewOffset);
    const double t = part(eyeB, eyeT, kGfxSceneXRDeviceViewOffset + kGfxSceneXRDeviceViewSize);
    // Depth follows the -1 to 1 convention: z = -n lands on -1 and z = -f on 1 after the divide.
    const GfxSceneCubeMatrix projection {2 * n / (r - l), 0, (r + l) / (r - l), 0, 0, 2 * n / (t - b), (t + b) / (t - b), 0, 0,
        0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0};
    return GfxSceneXRMultiply(projection, GfxSceneXRMultiply(turned, shift));
}
