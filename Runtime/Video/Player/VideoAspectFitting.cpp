/*
 * Sizes a video for its target by aspect setting, then centres it and divides by the target size.
 * A picture larger than its target gives coordinates outside 0 to 1.
 */
#include "Runtime/Video/Player/VideoAspectFitting.h"

void FitVideoSize(int32_t aspectRatio, float vw, float vh, float w, float h, float* dw, float* dh)
{
    const float safeVw = vw != 0.0f ? vw : 1.0f;
    const float safeVh = vh != 0.0f ? vh : 1.0f;
    const float safeH = h != 0.0f ? h : 1.0f;
    const auto fitHorizontally = [&] {
        *dw = w;
        *dh = vh * (w / safeVw);
    };
    const auto fitVertically = [&] {
        *dh = h;
        *dw = vw * (h / safeVh);
    };
    switch (aspectRatio)
    {
    case 0:
        *dw = vw;
        *dh = vh;
        break;
    case 1:
        fitVertically();
        break;
    case 2:
        fitHorizontally();
        break;
    case 3:
        // A 1920x1080 video in a 1000x1000 target: 1.78 > 1, so it fits horizontally, at 1000 x
        // 562.5.
        if (vw / safeVh > w / safeH)
            fitHorizontally();
        else
            fitVertically();
        break;
    case 4:
        // The reverse test: 1 > 1.78 fails, so the same video is fitted vertically, at about 1778
        // x 1000, and x0 becomes about -0.39.
        if (w / safeH > vw / safeVh)
            fitHorizontally();
        else
            fitVertically();
        break;
    default:
        *dw = w;
        *dh = h;
        break;
    }
}

VideoDrawRect FitVideoRect(int32_t aspectRatio, float vw, float vh, float w, float h)
{
    float dw = 0.0f;
    float dh = 0.0f;
    FitVideoSize(aspectRatio, vw, vh, w, h, &dw, &dh);
    const float safeW = w != 0.0f ? w : 1.0f;
    const float safeH = h != 0.0f ? h : 1.0f;
    VideoDrawRect rect;
    rect.x0 = (w * 0.5f - dw * 0.5f) / safeW;
    rect.y0 = (h * 0.5f - dh * 0.5f) / safeH;
    rect.x1 = dw / safeW + rect.x0;
    rect.y1 = dh / safeH + rect.y0;
    return rect;
}
