/*
 * Casts rays through pixels, finds where a ray enters a box, and tells whether a pixel sits near a
 * differing answer. The functions share no state and work in double precision. A view ray's
 * direction is not normalised, so an entry found along it is a depth along the view's forward
 * axis, not a length.
 */
#include "Tests/GfxScene/GfxSceneShadowAnswers.h"

#include <algorithm>
#include <cmath>

GfxSceneViewRay GfxSceneRayThroughPixel(const GfxSceneCubeView& view, double px, double py, int32_t width, int32_t height)
{
    const GfxSceneCubeMatrix camera = GfxSceneCubeModelMatrix(view.pose);
    // Dividing by 360 halves the angle as well as turning it into radians: 90 degrees gives tan 45
    // = 1.
    const double tanHalf = std::tan(double(view.fieldOfView) * 3.14159265358979323846 / 360.0);
    const double eye[3] = {(2.0 * px / width - 1.0) * tanHalf * double(width) / double(height), (2.0 * py / height - 1.0) * tanHalf, 1.0};
    GfxSceneViewRay ray {};
    for (size_t r = 0; r < 3; ++r)
    {
        ray.direction[r] = camera[r * 4] * eye[0] + camera[r * 4 + 1] * eye[1] + camera[r * 4 + 2] * eye[2];
        ray.origin[r] = camera[r * 4 + 3];
    }
    return ray;
}

double GfxSceneBoxRayEntry(const GfxSceneVector& from, const GfxSceneVector& direction, double limit, const GfxSceneVector& low,
    const GfxSceneVector& high)
{
    // Starting just above zero makes an origin inside the box return 1e-9, not a miss.
    double enter = 1e-9, leave = limit;
    for (size_t axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this pair of sides can't be divided by its direction; only the
        // origin's place between them matters.
        if (std::fabs(direction[axis]) < 1e-15)
        {
            if (from[axis] < low[axis] || from[axis] > high[axis])
                return -1.0;
            continue;
        }
        double t0 = (low[axis] - from[axis]) / direction[axis];
        double t1 = (high[axis] - from[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave ? enter : -1.0;
}

bool GfxSceneNearOtherAnswer(const std::vector<uint32_t>& answers, int32_t width, int32_t height, int32_t x, int32_t y, double band)
{
    const uint32_t answer = answers[size_t(y) * size_t(width) + size_t(x)];
    // A band of 1.5 scans 2 pixels out but keeps just the eight neighbours: 1 + 1 passes 2.25, 4
    // does not.
    const int32_t reach = int32_t(std::ceil(band));
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
        {
            if (double(dx * dx + dy * dy) > band * band)
                continue;
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height || answers[size_t(ny) * size_t(width) + size_t(nx)] != answer)
                return true;
        }
    return false;
}
