/*
 * Computes on the CPU what a picture of the sample game's table should look like under its lights,
 * as a reference for comparison. MakeSampleGameLitScene turns the table into world-space lights
 * and box casters, and must run first, since the other steps read its result.
 * EvaluateSampleGameLit rasterizes the scene, sends a ray from each covered pixel to the lights
 * whose shadows reach it, and shades the pixel from the answers. Those same answers produce the
 * mask of pixels too close to a shadow outline to compare, and then the named check pixels.
 * PackSampleGameLighting writes the same lights and casters into four-float vectors. Nothing is
 * kept between calls: all data passes through the arguments, with lights and casters identified by
 * their index in the lit scene.
 */
#include "Tests/GfxScene/GfxSceneSampleGameLighting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kSampleGameLitPi = 3.14159265358979323846;
// The narrowest band around a shadow outline, in pixels.
constexpr int32_t kSampleGameLitMinimumBand = 3;
// Below this cosine between the light and a receiver, the footprint stops growing: a surface so
// grazed gets almost no light, so its shadow hardly shows.
constexpr double kSampleGameLitGrazing = 0.25;

// Takes bare pointers so that callers can pass the middle of an attribute array, such as
// attributes + 5 for the normal. Three doubles must be readable from each.
double SampleGameDot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Rounds up, so 972 gives 1024 and 1024 stays 1024, while 0 gives 0. Stopping at 2^30 keeps the
// shift from overflowing; larger values also return 2^30.
uint32_t SampleGameNextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < (1u << 30))
        power <<= 1;
    return value == 0 ? 0 : power;
}

// The view depth of a world point.
double SampleGameViewDepth(const SampleGameLitScene& lit, const double* point)
{
    // This is the distance along the camera's forward axis, not the straight-line distance, so
    // points behind the camera come out negative. It is in world units as long as cameraForward
    // has unit length.
    const double d[3] = {point[0] - lit.cameraPosition[0], point[1] - lit.cameraPosition[1], point[2] - lit.cameraPosition[2]};
    return SampleGameDot(d, lit.cameraForward);
}

// The direction towards the light from `point`, unit length, and how far the light is (infinite
// for a directional one).
void SampleGameTowardsLight(const SampleGameWorldLight& light, const double* point, double (&direction)[3], double& reach)
{
    if (light.directional)
    {
        // The light's vector has two meanings: for a directional light it is already the unit
        // direction towards the light, for others it is the light's position.
        std::copy_n(light.vector, 3, direction);
        reach = std::numeric_limits<double>::infinity();
        return;
    }
    const double d[3] = {light.vector[0] - point[0], light.vector[1] - point[1], light.vector[2] - point[2]};
    reach = std::sqrt(SampleGameDot(d, d));
    // A point exactly at the light gets a zero direction instead of a division by zero, which
    // later makes its facing term 0.
    for (int c = 0; c < 3; ++c)
        direction[c] = reach > 0 ? d[c] / reach : 0.0;
}

// The entry distance of the ray into the caster's box within (0, reach), or infinity.
double SampleGameRayEntersBox(const SampleGameCaster& caster, const double* origin, const double* direction, double reach)
{
    // Into the box's frame: the pose's rotation transposed, then the bounds' slabs.
    double near = 0, far = reach;
    // Each axis narrows the interval [near, far] in which the ray is inside the box. Starting from
    // [0, reach] drops boxes behind the point and beyond the light. With bounds -1 to 1, origin 5
    // and direction -1 on an axis, the crossings are 6 and 4, so the interval becomes 4 to 6 and
    // the entry is 4.
    for (int axis = 0; axis < 3; ++axis)
    {
        // Multiplying by the transposed rotation is the inverse only while the rotation has no
        // scale; that also keeps distances in the box's frame equal to world distances, so entries
        // of different casters can be compared.
        const double o = caster.pose.r[0][axis] * (origin[0] - caster.pose.t[0]) + caster.pose.r[1][axis] * (origin[1] - caster.pose.t[1]) +
                         caster.pose.r[2][axis] * (origin[2] - caster.pose.t[2]);
        const double d = caster.pose.r[0][axis] * direction[0] + caster.pose.r[1][axis] * direction[1] + caster.pose.r[2][axis] * direction[2];
        // A ray parallel to this pair of planes cannot be divided by d. It either lies outside
        // them for its whole length, which is a miss, or between them, where the axis sets no
        // limit.
        if (std::fabs(d) < 1e-12)
        {
            if (o < caster.minimum[axis] || o > caster.maximum[axis])
                return std::numeric_limits<double>::infinity();
            continue;
        }
        const double t1 = (caster.minimum[axis] - o) / d;
        const double t2 = (caster.maximum[axis] - o) / d;
        // The smaller crossing is the entry whichever way the ray runs, since a negative d swaps
        // t1 and t2.
        near = std::max(near, std::min(t1, t2));
        far = std::min(far, std::max(t1, t2));
    }
    // An origin already inside the box gives 0, which still counts as a hit. An empty interval
    // means that the ray left one slab before it entered another.
    return near <= far ? near : std::numeric_limits<double>::infinity();
}

// Whether the point lies inside a spot light's cone (always for other lights); `direction` is the
// unit vector from the point towards the light.
bool SampleGameInsideCone(const SampleGameWorldLight& light, const double* direction)
{
    // The direction is negated to run from the light to the point, then compared by cosine: a 60
    // degree spot accepts everything with a cosine of at least 0.866. MakeSampleGameLitScene
    // writes spotForward and spotCosine for spots only, so for other lights the answer rests on
    // the values the struct starts with.
    return -SampleGameDot(direction, light.spotForward) >= light.spotCosine;
}

// Whether the light's shadow applies at a point of this view depth at all.
bool SampleGameShadowReaches(const SampleGameTable& table, const SampleGameWorldLight& light, double viewDepth)
{
    // The per-point distance limit is for directional lights. Other lights are kept or dropped as
    // a whole when the lit scene is made, by how near their range comes to the camera.
    return light.castsShadows && (!light.directional || viewDepth <= table.shadowDistance);
}

// The reflection probe's one colour as its HDR values decode it.
void SampleGameDecodedReflection(const SampleGameTableReflection& reflection, double (&rgb)[3])
{
    const double* hdr = reflection.decode;
    // The alpha takes part as far as hdr[3] lets it: with hdr[3] at 0 the base of the power is 1
    // and the scale is simply hdr[0], with hdr[3] at 1 the base is the alpha itself.
    const double scale = hdr[0] * std::pow(hdr[3] * (reflection.color[3] - 1.0) + 1.0, hdr[1]);
    for (int c = 0; c < 3; ++c)
        rgb[c] = scale * reflection.color[c];
}

// The probe's weight at a point: 1 inside its box, falling linearly to 0 over the blend distance
// (at least 0.001) outside it.
double SampleGameReflectionWeight(const SampleGameTableReflection& reflection, const double* point)
{
    // Holds how far the point overshoots the box on each axis, 0 where it is between the faces.
    // Overshoots of 3 and 4 on two axes make a distance of 5, which with a blend distance of 10
    // gives a weight of 0.5.
    double outside[3];
    for (int axis = 0; axis < 3; ++axis)
        outside[axis] = std::max({reflection.minimum[axis] - point[axis], point[axis] - reflection.maximum[axis], 0.0});
    return std::clamp(1.0 - std::sqrt(SampleGameDot(outside, outside)) / std::max(reflection.blend, 0.001), 0.0, 1.0);
}

// The radius of the camera's frustum slice sphere between view depths near and far: through the
// far corners and the near plane's centre, as the stable cascade fit makes it.
double SampleGameSliceRadius(const SampleGameTable& table, double aspect, double near, double far)
{
    const double tangent = std::tan(table.fieldOfView * 0.5 * kSampleGameLitPi / 180.0);
    // Squared tangent of the angle between the view axis and a frustum corner, so a corner at
    // depth z lies z * sqrt(k2) off the axis.
    const double k2 = tangent * tangent * (1.0 + aspect * aspect);
    // The point on the axis equally far from the near plane's centre and the far corners. With a
    // 90 degree field of view, aspect 1, near 0 and far 10, k2 is 2 and the centre is 300 / 20 =
    // 15, from where both distances are 15. An empty slice takes the far depth, as the division
    // would be by zero.
    const double centre = far > near ? (far * far * (1.0 + k2) - near * near) / (2.0 * (far - near)) : far;
    const double toFarCorner = std::sqrt((far - centre) * (far - centre) + k2 * far * far);
    return std::max(std::fabs(centre - near), toFarCorner);
}
} // namespace

// Here t is the squared distance over the squared range, so 0.64 stands for 80 percent of the
// range. The curve is 1 at the light and 1/17 at t = 0.64; from there a linear fade brings it to
// exactly 0 at the range. At t = 0.82 the fade is one half, giving about 0.023.
double SampleGameLightAttenuation(double t)
{
    const double inverse = 1.0 / (25.0 * t + 1.0);
    if (t < 0.64)
        return inverse;
    if (t > 1.0)
        return 0.0;
    return inverse * (1.0 - (t - 0.64) / 0.36);
}

// The camera is filled in before the lights, because the shadow distance test on lights reads its
// position and direction from the same result. Lights keep the table's order and count; casters
// may be fewer than the meshes.
SampleGameLitScene MakeSampleGameLitScene(const SampleGameTable& table)
{
    SampleGameLitScene lit;
    // cameraNode is a position in table.nodes, while the pose lookup wants the node's own index
    // field, hence the step through the array.
    const SampleGameWorldPose camera = SampleGameNodeWorldPose(table, table.nodes[table.cameraNode].index);
    std::copy_n(camera.t, 3, lit.cameraPosition);
    camera.Rotate({0, 0, 1}, lit.cameraForward);
    // Searches by the index field, not by array position. An index without a node gives an empty
    // name instead of failing, and the names end up in the labels of the check pixels.
    const auto nameOf = [&](int32_t index) {
        for (const SampleGameTableNode& node : table.nodes)
        {
            if (node.index == index)
                return node.name;
        }
        return std::string();
    };
    for (const SampleGameTableLight& record : table.lights)
    {
        SampleGameWorldLight light;
        light.node = nameOf(record.node);
        light.directional = record.directional;
        const SampleGameWorldPose pose = SampleGameNodeWorldPose(table, record.node);
        if (record.directional)
        {
            double forward[3];
            pose.Rotate({0, 0, 1}, forward);
            const double length = std::sqrt(SampleGameDot(forward, forward));
            // Negated because the light shines along its node's z, while shading needs the
            // direction back towards it. A degenerate pose leaves a zero vector, which lights
            // nothing.
            for (int c = 0; c < 3; ++c)
                light.vector[c] = length > 0 ? -forward[c] / length : 0.0;
        }
        else
            std::copy_n(pose.t, 3, light.vector);
        if (record.directional && record.cookie >= 0 && record.cookieSize > 0)
        {
            // Tiles of the cookie's size along the node's x and y, the node at a tile's middle.
            light.cookie = record.cookie;
            double right[3], up[3];
            pose.Rotate({1, 0, 0}, right);
            pose.Rotate({0, 1, 0}, up);
            for (int c = 0; c < 3; ++c)
            {
                // Dividing by the size makes a dot product with a world position count in tiles
                // rather than world units.
                light.cookieU[c] = right[c] / record.cookieSize;
                light.cookieV[c] = up[c] / record.cookieSize;
            }
            // Puts the node at coordinate 0.5. With a cookie size of 10 and the node at x = 20
            // along its own x axis, the offset is 0.5 - 2 = -1.5, so a point at x = 20 gets 0.5
            // and one at x = 25 gets 1.0, the tile's edge.
            light.cookieOffset[0] = 0.5 - SampleGameDot(pose.t, light.cookieU);
            light.cookieOffset[1] = 0.5 - SampleGameDot(pose.t, light.cookieV);
        }
        if (record.cubeCookie)
        {
            // A cube cookie is held as a linear function of direction: the first value plus the
            // second times the cosine to the node's x axis. For this, cookieU holds that plain
            // axis, not a scaled tile direction.
            light.hasCubeCookie = true;
            pose.Rotate({1, 0, 0}, light.cookieU);
            light.cubeCookie[0] = record.cubeCookieA;
            light.cubeCookie[1] = record.cubeCookieB;
        }
        if (record.spot)
        {
            double forward[3];
            pose.Rotate({0, 0, 1}, forward);
            const double length = std::sqrt(SampleGameDot(forward, forward));
            for (int c = 0; c < 3; ++c)
                light.spotForward[c] = length > 0 ? forward[c] / length : 0.0;
            // spotAngle is the full opening in degrees, so half of it is the angle from the axis
            // to the edge.
            light.spotCosine = std::cos(record.spotAngle * 0.5 * kSampleGameLitPi / 180.0);
            // The cone's edge at 0.5 from the cookie's centre: the node's x and y over the distance
            // along its z, times half the cotangent, turned round.
            light.cookie = record.cookie;
            // For a 60 degree cone this is 0.5 / 0.577 = 0.866. A point on the edge is 0.577
            // sideways per unit along the axis, and 0.577 * 0.866 = 0.5, the border of the cookie.
            // The division by the distance along the axis is left to SampleGameLitColor, since it
            // differs per point.
            const double halfCotangent = 0.5 / std::tan(record.spotAngle * 0.5 * kSampleGameLitPi / 180.0);
            double right[3], up[3];
            pose.Rotate({1, 0, 0}, right);
            pose.Rotate({0, 1, 0}, up);
            for (int c = 0; c < 3; ++c)
            {
                light.cookieU[c] = -right[c] * halfCotangent;
                light.cookieV[c] = -up[c] * halfCotangent;
            }
        }
        // Intensity is folded in here, so later code must not apply it again.
        for (int c = 0; c < 3; ++c)
            light.color[c] = record.color[c] * record.intensity;
        light.range = record.range;
        light.strength = record.strength;
        // Shadows need the light's own setting, the quality setting and a positive distance all at
        // once. The test that follows can still clear the flag: a point light at depth 60 with
        // range 10 comes no nearer than 50, which is beyond a shadow distance of 40.
        light.castsShadows = record.shadows != kSampleGameShadowsNone && table.qualityShadows != kSampleGameShadowsNone &&
                             table.shadowDistance > 0;
        // A point light whose nearest reach lies beyond the shadow distance casts none.
        if (!record.directional && SampleGameViewDepth(lit, light.vector) - record.range > table.shadowDistance)
            light.castsShadows = false;
        // Has to come after both decisions on castsShadows. A hard setting on either the light or
        // the quality level makes the shadow hard.
        light.softShadows = light.castsShadows && record.shadows == kSampleGameShadowsSoft && table.qualityShadows == kSampleGameShadowsSoft;
        // Point lights move their casters by no normal bias.
        light.normalBias = record.directional ? record.normalBias : 0.0;
        lit.lights.push_back(light);
    }
    for (size_t m = 0; m < table.meshes.size(); ++m)
    {
        const SampleGameTableMesh& mesh = table.meshes[m];
        SampleGameCaster caster;
        // The mesh index is stored because skipped meshes make the caster's own position differ
        // from it. Receivers are identified by mesh, occluders by caster.
        caster.mesh = m;
        caster.node = nameOf(mesh.node);
        caster.pose = SampleGameNodeWorldPose(table, mesh.node);
        // Starting inside out lets the first vertex set both ends. The bounds stay in the mesh's
        // own space and turn with the pose, so a mesh of another shape casts the shadow of its
        // box.
        std::fill_n(caster.minimum, 3, std::numeric_limits<double>::infinity());
        std::fill_n(caster.maximum, 3, -std::numeric_limits<double>::infinity());
        for (const SampleGameTableVertex& vertex : mesh.vertices)
        {
            for (int c = 0; c < 3; ++c)
            {
                caster.minimum[c] = std::min(caster.minimum[c], vertex.position[c]);
                caster.maximum[c] = std::max(caster.maximum[c], vertex.position[c]);
            }
        }
        // Without vertices the bounds would still be infinite and inside out, so such a mesh is
        // left out of the casters.
        if (!mesh.vertices.empty())
            lit.casters.push_back(caster);
    }
    return lit;
}

// Returns an index into lit.casters, or -1 when nothing blocks the light, whereas receiver is a
// mesh index. It does not look at castsShadows, the shadow distance or the cone;
// EvaluateSampleGameLit asks SampleGameShadowReaches before calling it.
int32_t SampleGameOccluder(const SampleGameLitScene& lit, size_t light, const double (&point)[3], size_t receiver)
{
    double direction[3], reach;
    SampleGameTowardsLight(lit.lights[light], point, direction, reach);
    int32_t nearest = -1;
    double nearestEntry = std::numeric_limits<double>::infinity();
    for (size_t c = 0; c < lit.casters.size(); ++c)
    {
        // A box does not shadow its own lit faces; its faces turned away get no light anyway.
        if (lit.casters[c].mesh == receiver)
            continue;
        const double entry = SampleGameRayEntersBox(lit.casters[c], point, direction, reach);
        // The strict comparison means a miss, which reports infinity, is not taken as an occluder,
        // and the earlier caster wins a tie.
        if (entry < nearestEntry)
        {
            nearestEntry = entry;
            nearest = int32_t(c);
        }
    }
    return nearest;
}

// The attributes are laid out as texture coordinates at 0 and 1, world position at 2 to 4 and
// normal at 5 to 7. occluded needs one entry per light in the order of lit.lights. The result is
// not limited to 0..1; the caller clamps it.
void SampleGameLitColor(const SampleGameTable& table, const SampleGameLitScene& lit, size_t mesh, const double* attributes,
    const std::vector<bool>& occluded, double (&out)[4])
{
    const SampleGameTableMesh& drawn = table.meshes[mesh];
    double albedo[4];
    SampleGameTexture(drawn, table.textures[drawn.texture], attributes[0], attributes[1], albedo);
    const double* world = attributes + 2;
    double normal[3] = {attributes[5], attributes[6], attributes[7]};
    // Interpolation between vertices can shorten a normal, so it is brought back to unit length
    // before the cosine is taken. A zero normal is divided by 1 and stays zero.
    const double length = std::sqrt(SampleGameDot(normal, normal));
    for (double& value : normal)
        value /= length > 0 ? length : 1.0;
    double light[3] = {table.ambient[0], table.ambient[1], table.ambient[2]};
    for (size_t i = 0; i < lit.lights.size(); ++i)
    {
        const SampleGameWorldLight& source = lit.lights[i];
        double direction[3], reach;
        SampleGameTowardsLight(source, world, direction, reach);
        // Surfaces turned away are held at 0, as a negative cosine would subtract light that the
        // ambient or another source gave.
        const double facing = std::max(0.0, SampleGameDot(normal, direction));
        // The cone is a hard cut made before the falloff. Both distances are squared as
        // SampleGameLightAttenuation expects: reach 8 with range 10 gives 0.64 and an attenuation
        // of about 0.059.
        double attenuation = source.directional          ? 1.0
                             : !SampleGameInsideCone(source, direction) ? 0.0
                                                              : SampleGameLightAttenuation(reach * reach / (source.range * source.range));
        if (source.hasCubeCookie)
        {
            // The cookie is looked up by the direction leaving the light, the reverse of the one
            // used for shading.
            const double fromLight[3] = {-direction[0], -direction[1], -direction[2]};
            attenuation *= source.cubeCookie[0] + source.cubeCookie[1] * SampleGameDot(fromLight, source.cookieU);
        }
        if (source.cookie >= 0 && source.directional)
        {
            // A default mesh stands in for the drawn one, so the drawn mesh's own settings do not
            // enter the cookie sample. Of the sample, only the alpha dims the light.
            SampleGameTableMesh white;
            double cookie[4];
            SampleGameTexture(white, table.textures[size_t(source.cookie)], SampleGameDot(world, source.cookieU) + source.cookieOffset[0],
                SampleGameDot(world, source.cookieV) + source.cookieOffset[1], cookie);
            attenuation *= cookie[3];
        }
        else if (source.cookie >= 0 && attenuation > 0.0)
        {
            const double fromLight[3] = {-direction[0], -direction[1], -direction[2]};
            // The condition on attenuation has already excluded points outside the cone, so this
            // cosine is at least spotCosine. That keeps the perspective division below away from
            // zero for cones narrower than 180 degrees.
            const double along = SampleGameDot(fromLight, source.spotForward);
            SampleGameTableMesh white;
            double cookie[4];
            SampleGameTexture(white, table.textures[size_t(source.cookie)], 0.5 + SampleGameDot(fromLight, source.cookieU) / along,
                0.5 + SampleGameDot(fromLight, source.cookieV) / along, cookie);
            attenuation *= cookie[3];
        }
        // Strength is the share of light a shadow removes: 1 takes all of it, 0.6 leaves 0.4.
        // Ambient light is not affected.
        const double shadow = occluded[i] ? 1.0 - source.strength : 1.0;
        for (int c = 0; c < 3; ++c)
            light[c] += source.color[c] * facing * attenuation * shadow;
    }
    // The reflection adds the probe's colour tinted by the specular colour, whatever the albedo.
    double reflection[3] = {};
    // Without a probe the reflection stays zero. With one, it is added after the light sum and so
    // is not dimmed by shadows.
    if (table.reflection.present)
    {
        SampleGameDecodedReflection(table.reflection, reflection);
        const double weight = SampleGameReflectionWeight(table.reflection, world);
        for (int c = 0; c < 3; ++c)
            reflection[c] *= drawn.specular[c] * weight;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = albedo[c] * light[c] + reflection[c];
    out[3] = albedo[3];
}

// Estimates the world size of one shadow map texel at a point, which SampleGameShadowBand turns
// into a width on screen. viewDepth matters for directional lights and lightDistance for the
// others; each branch ignores the other value.
double SampleGameShadowTexel(const SampleGameTable& table, const SampleGameWorldLight& light, int32_t width, int32_t height,
    double viewDepth, double lightDistance)
{
    if (!light.directional)
    {
        // A cube face spans 90 degrees: at most 2 d / side world units per texel at distance d. The
        // side is taken at its smallest limit (512, the point lights' below 480 MB of memory).
        constexpr double kPointSide = 512.0;
        // At distance 8 this gives 16 / 512, about 0.031 world units. Spot lights take this path
        // too.
        return 2.0 * lightDistance / kPointSide;
    }
    // The directional map: 3.8 times the larger view side, to a power of two, at most 4096, its
    // cascades side by side (2) or in a square (4), each fitted round its slice's sphere.
    const uint32_t side = std::clamp<uint32_t>(SampleGameNextPowerOfTwo(uint32_t(3.8 * double(std::max(width, height)))), 32u, 4096u);
    // With 2 or 4 cascades, a cascade gets half the map's side, so its texels cover twice the
    // length for the same sphere.
    const double tile = table.shadowCascades == 1 ? double(side) : double(side) / 2.0;
    const double aspect = double(width) / double(height);
    // Raising the far end to at least the near clip keeps the slice from being reversed when the
    // shadow distance is shorter.
    const double near = table.nearClip, far = std::max(table.shadowDistance, near);
    double sliceNear = near, sliceFar = far;
    if (table.shadowCascades == 2)
    {
        // With near 1, distance 41 and a split of 0.25 the border is at depth 11. A point at depth
        // 5 is then measured with the slice 1 to 11, one at depth 20 with 11 to 41.
        const double split = near + table.cascadeSplit * (far - near);
        if (viewDepth <= split)
            sliceFar = split;
        else
            sliceNear = split;
    }
    // Four cascades: their splits are not in the table, so the widest slice bounds them all.
    return 2.0 * SampleGameSliceRadius(table, aspect, sliceNear, sliceFar) / tile;
}

double SampleGameShadowFilterTexels(const SampleGameWorldLight& light)
{
    // The soft filter reaches 3.5 texels either way, a hard compare one; a texel more for where the
    // caster's rasterization puts its edge, and the normal bias that shrinks the caster (3.65 times
    // larger with soft shadows).
    const double filter = light.softShadows ? 3.5 : 1.0;
    const double normalBias = light.normalBias * (light.softShadows ? 3.65 : 1.0);
    // A hard shadow without bias gives 1 + 1 = 2 texels; a soft one with a bias of 0.4 gives 3.5 +
    // 1 + 1.46 = 5.96.
    return filter + 1.0 + normalBias;
}

namespace
{
// The band around the shadow outlines: around every pixel whose ray answer differs from a
// neighbour's, as far as the filter's footprint reaches there on screen, at least three pixels.
ComparedImage SampleGameShadowBand(const SampleGameTable& table, const SampleGameClipScene& scene, const SampleGameLitScene& lit,
    const SampleGameSurfaces& surfaces, const std::vector<bool>& occluded)
{
    const size_t width = size_t(scene.width), height = size_t(scene.height);
    const size_t lights = lit.lights.size();
    ComparedImage band = ComparedImage::Filled(uint32_t(width), uint32_t(height), 0, 0, 0);
    // Pixels covered by one world unit at depth 1. For a viewport 600 high and a 60 degree field
    // of view it is about 520, so 0.1 units at depth 5 cover about 10.4 pixels.
    const double focal = 0.5 * double(scene.viewport[3]) / std::tan(table.fieldOfView * 0.5 * kSampleGameLitPi / 180.0);
    for (size_t y = 0; y < height; ++y)
    {
        for (size_t x = 0; x < width; ++x)
        {
            const size_t at = y * width + x;
            if (surfaces.mesh[at] == SampleGameSurfaces::kNone)
                continue;
            for (size_t i = 0; i < lights; ++i)
            {
                // A spot light's cone edge is an outline of its own: the engine's cone may put it a
                // pixel away.
                const auto insideCone = [&](size_t pixel) {
                    // Judged from the pixel's own world position, since the direction to a spot
                    // changes from pixel to pixel.
                    double towards[3], distance;
                    SampleGameTowardsLight(lit.lights[i], surfaces.At(pixel) + 2, towards, distance);
                    return SampleGameInsideCone(lit.lights[i], towards);
                };
                const bool inside = insideCone(at);
                bool outline = false;
                // Looking at all four neighbours makes the pixels on both sides of an outline mark
                // a disc, so the band extends both into the shadow and out of it.
                for (const auto& [dx, dy] : {std::pair<int, int>(1, 0), {-1, 0}, {0, 1}, {0, -1}})
                {
                    // Signed arithmetic lets the step off the left or top border show as -1; in
                    // size_t it would wrap to a huge value.
                    const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
                    if (nx < 0 || ny < 0 || nx >= int64_t(width) || ny >= int64_t(height))
                        continue;
                    const size_t next = size_t(ny) * width + size_t(nx);
                    // The neighbour may belong to another mesh and still count, but an empty one
                    // does not, because it has no ray answers to compare.
                    outline = outline || (surfaces.mesh[next] != SampleGameSurfaces::kNone &&
                                             (occluded[next * lights + i] != occluded[at * lights + i] || insideCone(next) != inside));
                }
                if (!outline)
                    continue;
                const SampleGameWorldLight& light = lit.lights[i];
                const double* attributes = surfaces.At(at);
                double direction[3], reach;
                SampleGameTowardsLight(light, attributes + 2, direction, reach);
                double normal[3] = {attributes[5], attributes[6], attributes[7]};
                const double length = std::sqrt(SampleGameDot(normal, normal));
                // A light at a slant stretches the footprint along the surface by one over this
                // cosine. The absolute value treats both sides of a surface alike, and the lower
                // limit of 0.25 applied below caps the stretch at four times.
                const double facing = length > 0 ? std::fabs(SampleGameDot(normal, direction)) / length : 1.0;
                // The depth is a divisor further down, so it is kept at or above the near clip
                // distance.
                const double depth = std::max(SampleGameViewDepth(lit, attributes + 2), table.nearClip);
                const double world = SampleGameShadowFilterTexels(light) *
                                     SampleGameShadowTexel(table, light, scene.viewport[2], scene.viewport[3], depth, reach) /
                                     std::max(facing, kSampleGameLitGrazing);
                // Rounded up so that a part of a pixel still counts, and raised to the minimum
                // band where the footprint is tiny, as for distant surfaces.
                const int32_t radius = std::max(kSampleGameLitMinimumBand, int32_t(std::ceil(world * focal / depth)));
                for (int64_t by = std::max<int64_t>(0, int64_t(y) - radius); by <= std::min<int64_t>(int64_t(height) - 1, int64_t(y) + radius); ++by)
                {
                    for (int64_t bx = std::max<int64_t>(0, int64_t(x) - radius); bx <= std::min<int64_t>(int64_t(width) - 1, int64_t(x) + radius);
                         ++bx)
                    {
                        const int64_t ex = bx - int64_t(x), ey = by - int64_t(y);
                        // Trims the square to a disc: with radius 3 the offset (3, 0) is marked,
                        // while (3, 1) has 10 > 9 and is not. Only the first channel is written,
                        // so readers of the band must test that one.
                        if (ex * ex + ey * ey <= int64_t(radius) * radius)
                            band.rgba[(size_t(by) * width + size_t(bx)) * 4] = 255;
                    }
                }
            }
        }
    }
    return band;
}

// The named pixels: clear of the mask two pixels round (one where a kind has no such pixel), on
// one mesh with a flat texture there and one ray answer per light, nearest the middle of their
// kind's candidates.
std::vector<SampleGameCheckPixel> SampleGameLitChecks(const SampleGameTable& table, const SampleGameLitScene& lit,
    const SampleGameSurfaces& surfaces, const std::vector<int32_t>& occluders, const ComparedImage& edges, const ComparedImage& image)
{
    const size_t width = size_t(surfaces.width), height = size_t(surfaces.height);
    const size_t lights = lit.lights.size();
    std::vector<SampleGameCheckPixel> checks;
    // Tells whether a pixel and its surroundings are uniform enough that a shift of kClearance
    // pixels would not change what it shows. At clearance 2 in a picture 100 wide, x may run from
    // 2 to 97, which also keeps the neighbour loop inside the arrays.
    const auto isSteady = [&](int64_t x, int64_t y, int64_t kClearance) {
        if (x < kClearance || y < kClearance || x + kClearance >= int64_t(width) || y + kClearance >= int64_t(height))
            return false;
        const size_t at = size_t(y) * width + size_t(x);
        const size_t mesh = surfaces.mesh[at];
        if (mesh == SampleGameSurfaces::kNone)
            return false;
        const SampleGameTableMesh& drawn = table.meshes[mesh];
        // Flatness is asked for this pixel alone; its neighbours must share the mesh, be unmasked
        // and have the same occluders.
        if (!IsSampleGameTextureFlatAt(table.textures[drawn.texture], surfaces.At(at)[0], surfaces.At(at)[1]))
            return false;
        for (int64_t dy = -kClearance; dy <= kClearance; ++dy)
        {
            for (int64_t dx = -kClearance; dx <= kClearance; ++dx)
            {
                const size_t near = size_t(y + dy) * width + size_t(x + dx);
                if (surfaces.mesh[near] != mesh || edges.rgba[near * 4] != 0)
                    return false;
                for (size_t i = 0; i < lights; ++i)
                {
                    // Compares which caster blocks the light, not just whether one does, so the
                    // border between two overlapping shadows is rejected as well.
                    if (occluders[near * lights + i] != occluders[at * lights + i])
                        return false;
                }
            }
        }
        return true;
    };
    // The normal is used without normalizing, since only the sign of the product matters. A light
    // that is not directional must also have the point within its range, or it would add nothing.
    const auto facesLight = [&](size_t at, size_t i) {
        const double* attributes = surfaces.At(at);
        double direction[3], reach;
        SampleGameTowardsLight(lit.lights[i], attributes + 2, direction, reach);
        return SampleGameDot(attributes + 5, direction) > 0 &&
               (lit.lights[i].directional || reach < lit.lights[i].range);
    };
    struct Kind
    {
        std::string name;
        std::vector<std::pair<int64_t, int64_t>> candidates;
    };
    // Every kind in a fixed order, so that the checks come out in it, found by index per pixel:
    // per receiver its shadow of each caster from each light, its lit and its shaded pixels.
    std::vector<Kind> kinds;
    const size_t casters = lit.casters.size();
    // Translates the rasterizer's mesh index into a caster index.
    std::vector<size_t> casterOfMesh(table.meshes.size(), SampleGameSurfaces::kNone);
    // shadowKind is a flat table over receiver, light and caster. With 3 casters and 2 lights,
    // receiver 1, light 0 and caster 2 are at (1 * 2 + 0) * 3 + 2 = 8 of 18 entries. Combinations
    // that cannot occur keep kNone.
    std::vector<size_t> shadowKind(casters * lights * casters, SampleGameSurfaces::kNone), litKind(casters), shadedKind(casters);
    for (size_t r = 0; r < casters; ++r)
    {
        const SampleGameCaster& receiver = lit.casters[r];
        casterOfMesh[receiver.mesh] = r;
        for (size_t i = 0; i < lights; ++i)
        {
            for (size_t c = 0; c < casters; ++c)
            {
                if (!lit.lights[i].castsShadows || c == r)
                    continue;
                shadowKind[(r * lights + i) * casters + c] = kinds.size();
                kinds.push_back(Kind{receiver.node + " shadow-of-" + lit.casters[c].node + "-from-" + lit.lights[i].node, {}});
            }
        }
        litKind[r] = kinds.size();
        kinds.push_back(Kind{receiver.node + " lit", {}});
        // Without lights no shaded kind is added and this index names nothing of its own; the
        // lights > 0 test in collect keeps it from being used then.
        shadedKind[r] = kinds.size();
        if (lights > 0)
            kinds.push_back(Kind{receiver.node + " shaded", {}});
    }
    // Candidates for the kinds that have none yet, at a clearance.
    const auto collect = [&](int64_t clearance) {
        // The wanted kinds are fixed before the scan. Testing for emptiness during it would stop
        // each kind at its first pixel and leave no middle to choose from.
        std::vector<bool> wanted(kinds.size());
        for (size_t k = 0; k < kinds.size(); ++k)
            wanted[k] = kinds[k].candidates.empty();
        const auto candidate = [&](size_t kind, int64_t x, int64_t y) {
            // The range test comes before wanted is indexed, so an index beyond the kinds is
            // dropped instead of read.
            if (kind < kinds.size() && wanted[kind])
                kinds[kind].candidates.emplace_back(x, y);
        };
        for (int64_t y = 0; y < int64_t(height); ++y)
        {
            for (int64_t x = 0; x < int64_t(width); ++x)
            {
                if (!isSteady(x, y, clearance))
                    continue;
                const size_t at = size_t(y) * width + size_t(x);
                const size_t r = casterOfMesh[surfaces.mesh[at]];
                if (r == SampleGameSurfaces::kNone)
                    continue;
                // only holds the last blocked light, so it is meaningful just when shadowedBy is
                // 1. allReach stays true while no light is blocked or turned away, and also when
                // there are no lights at all.
                size_t shadowedBy = 0;
                size_t only = 0;
                bool allReach = true;
                for (size_t i = 0; i < lights; ++i)
                {
                    const int32_t occluder = occluders[at * lights + i];
                    if (occluder >= 0)
                    {
                        ++shadowedBy;
                        only = i;
                    }
                    allReach = allReach && occluder < 0 && facesLight(at, i);
                }
                // Exactly one blocked light lets the pixel be credited to a single caster and
                // light. The surface must face that light, or it would be dark without any shadow.
                if (shadowedBy == 1 && facesLight(at, only))
                    candidate(shadowKind[(r * lights + only) * casters + size_t(occluders[at * lights + only])], x, y);
                if (allReach)
                    candidate(litKind[r], x, y);
                // Shaded is judged by the first light alone, so such a pixel may still be lit by
                // another and may also be a candidate for a shadow kind.
                if (lights > 0 && (occluders[at * lights] >= 0 || !facesLight(at, 0)))
                    candidate(shadedKind[r], x, y);
            }
        }
    };
    collect(2);
    collect(1);
    for (Kind& kind : kinds)
    {
        if (kind.candidates.empty())
            continue;
        double sumX = 0, sumY = 0;
        for (const auto& [x, y] : kind.candidates)
        {
            sumX += double(x);
            sumY += double(y);
        }
        // The mean can fall outside the kind's pixels, for example in the hole of a ring, so the
        // nearest real candidate is taken rather than the mean itself.
        const double middleX = sumX / double(kind.candidates.size()), middleY = sumY / double(kind.candidates.size());
        const auto distance = [&](const std::pair<int64_t, int64_t>& p) {
            return (double(p.first) - middleX) * (double(p.first) - middleX) + (double(p.second) - middleY) * (double(p.second) - middleY);
        };
        const auto best = std::min_element(kind.candidates.begin(), kind.candidates.end(),
            [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
        SampleGameCheckPixel check;
        check.node = kind.name;
        check.x = uint32_t(best->first);
        check.y = uint32_t(best->second);
        // The expected colour is read from the finished reference picture, so a check and the
        // picture cannot disagree.
        std::copy_n(image.Pixel(check.x, check.y), 4, check.rgba);
        checks.push_back(check);
    }
    return checks;
}
} // namespace

// Order matters here: the ray answers come first because the shadow picture, the shading, the band
// and the checks all read them. Answers are stored per pixel and light at index at * lights + i.
SampleGameLitPicture EvaluateSampleGameLit(const SampleGameTable& table, const SampleGameClipScene& scene, const SampleGameLitScene& lit)
{
    SampleGameLitPicture picture;
    const SampleGameSurfaces surfaces = RasterizeSampleGameSurfaces(scene);
    const size_t width = size_t(scene.width), height = size_t(scene.height), pixels = width * height;
    const size_t lights = lit.lights.size();
    picture.occluded.assign(pixels * lights, false);
    // Starts at -1, so empty pixels and lights whose shadow does not reach the pixel count as
    // unblocked without further handling.
    std::vector<int32_t> occluders(pixels * lights, -1);
    for (size_t at = 0; at < pixels; ++at)
    {
        const size_t mesh = surfaces.mesh[at];
        if (mesh == SampleGameSurfaces::kNone)
            continue;
        const double* world = surfaces.At(at) + 2;
        const double point[3] = {world[0], world[1], world[2]};
        for (size_t i = 0; i < lights; ++i)
        {
            // Skipping the ray leaves the light unblocked, which is how a point beyond the
            // directional shadow distance stays lit.
            if (!SampleGameShadowReaches(table, lit.lights[i], SampleGameViewDepth(lit, world)))
                continue;
            occluders[at * lights + i] = SampleGameOccluder(lit, i, point, mesh);
            picture.occluded[at * lights + i] = occluders[at * lights + i] >= 0;
        }
    }

    picture.shadows = ComparedImage::Filled(uint32_t(width), uint32_t(height), 0, 0, 0);
    for (size_t at = 0; at < pixels; ++at)
    {
        // White means that at least one light is blocked, whether or not the surface faces it, so
        // this picture can show more than the shaded one.
        bool shadowed = false;
        for (size_t i = 0; i < lights; ++i)
            shadowed = shadowed || picture.occluded[at * lights + i];
        uint8_t* pixel = picture.shadows.rgba.data() + at * 4;
        pixel[0] = pixel[1] = pixel[2] = shadowed ? 255 : 0;
    }

    picture.image = ComparedImage::Filled(uint32_t(width), uint32_t(height), 0, 0, 0);
    uint8_t clear[4];
    for (int c = 0; c < 4; ++c)
        clear[c] = uint8_t(std::lround(std::clamp(double(table.clear[c]), 0.0, 1.0) * 255.0));
    // One buffer serves all pixels; every entry is overwritten before each call.
    std::vector<bool> occluded(lights);
    for (size_t at = 0; at < pixels; ++at)
    {
        uint8_t* out = picture.image.rgba.data() + at * 4;
        if (surfaces.mesh[at] == SampleGameSurfaces::kNone)
        {
            std::copy_n(clear, 4, out);
            continue;
        }
        for (size_t i = 0; i < lights; ++i)
            occluded[i] = picture.occluded[at * lights + i];
        double color[4];
        SampleGameLitColor(table, lit, surfaces.mesh[at], surfaces.At(at), occluded, color);
        // Values above 1 saturate and the rest round to the nearest step, so 0.5 becomes 128.
        // Clamping first keeps the conversion to a byte in range.
        for (int c = 0; c < 4; ++c)
            out[c] = uint8_t(std::lround(std::clamp(color[c], 0.0, 1.0) * 255.0));
    }

    // The band is merged into this mask before the checks are chosen, which keeps them away from
    // shadow outlines as well as from what the mask already holds.
    picture.edges = SampleGameEdgeMask(scene);
    const ComparedImage band = SampleGameShadowBand(table, scene, lit, surfaces, picture.occluded);
    for (size_t at = 0; at < pixels; ++at)
    {
        if (band.rgba[at * 4] == 0)
            continue;
        // Counts the whole band, including pixels that the edge mask had already marked.
        ++picture.bandPixels;
        uint8_t* pixel = picture.edges.rgba.data() + at * 4;
        pixel[0] = pixel[1] = pixel[2] = 255;
    }

    picture.checks = SampleGameLitChecks(table, lit, surfaces, occluders, picture.edges, picture.image);
    return picture;
}

// On failure it sets error, returns false and leaves vectors as it was, because both checks come
// before the first write to it.
bool PackSampleGameLighting(const SampleGameTable& table, const SampleGameLitScene& lit, std::vector<float>& vectors, std::string& error)
{
    if (lit.lights.size() > kSampleGameLitMaxLights || lit.casters.size() > kSampleGameLitMaxCasters)
    {
        error = "the reference draws at most " + std::to_string(kSampleGameLitMaxLights) + " lights and " +
                std::to_string(kSampleGameLitMaxCasters) + " meshes, the table has " + std::to_string(lit.lights.size()) + " and " +
                std::to_string(lit.casters.size());
        return false;
    }
    int32_t cookie = -1;
    // Several lights may share one cookie, and lights without one are ignored; two different
    // indices are refused.
    for (const SampleGameWorldLight& light : lit.lights)
    {
        if (light.cookie >= 0 && cookie >= 0 && light.cookie != cookie)
        {
            error = "the reference binds one cookie texture, the table's lights have more";
            return false;
        }
        cookie = light.cookie >= 0 ? light.cookie : cookie;
    }
    // Everything starts at zero, so unused light and caster slots and an absent reflection are
    // well defined. The counts in the w of vectors 0 and 1 tell how many slots are filled.
    vectors.assign(kSampleGameLitVectors * 4, 0.0f);
    const auto set = [&](size_t vector, double x, double y, double z, double w) {
        vectors[vector * 4 + 0] = float(x);
        vectors[vector * 4 + 1] = float(y);
        vectors[vector * 4 + 2] = float(z);
        vectors[vector * 4 + 3] = float(w);
    };
    set(0, table.ambient[0], table.ambient[1], table.ambient[2], double(lit.lights.size()));
    set(1, lit.cameraPosition[0], lit.cameraPosition[1], lit.cameraPosition[2], double(lit.casters.size()));
    set(2, lit.cameraForward[0], lit.cameraForward[1], lit.cameraForward[2], table.shadowDistance);
    for (size_t i = 0; i < lit.lights.size(); ++i)
    {
        const SampleGameWorldLight& light = lit.lights[i];
        const size_t base = kSampleGameLitFirstLight + i * kSampleGameLitVectorsPerLight;
        set(base, light.vector[0], light.vector[1], light.vector[2], light.directional ? 0.0 : 1.0);
        set(base + 1, light.color[0], light.color[1], light.color[2], light.range);
        set(base + 2, light.castsShadows ? 1.0 : 0.0, light.strength, light.cookieOffset[0], light.cookieOffset[1]);
        set(base + 3, light.spotForward[0], light.spotForward[1], light.spotForward[2], light.spotCosine);
        set(base + 4, light.cookieU[0], light.cookieU[1], light.cookieU[2], light.cookie >= 0 ? 1.0 : 0.0);
        // The cube cookie's two values take the place of cookieV, and the w of this vector tells
        // which of the two is stored.
        if (light.hasCubeCookie)
            set(base + 5, light.cubeCookie[0], light.cubeCookie[1], 0.0, 1.0);
        else
            set(base + 5, light.cookieV[0], light.cookieV[1], light.cookieV[2], 0.0);
    }
    for (size_t c = 0; c < lit.casters.size(); ++c)
    {
        const SampleGameCaster& caster = lit.casters[c];
        // Five vectors per caster: three rows of the transform, then the two corners of the
        // bounds, the first with the mesh index in w so that a receiver can be matched to its own
        // box.
        const size_t base = kSampleGameLitFirstCaster + c * 5;
        // Row j of the world-to-box transform: the pose's column j, and its offset.
        for (int j = 0; j < 3; ++j)
        {
            // The offset is the negated position turned into the box's frame. For an unrotated box
            // at (4, 0, 0), row 0 is (1, 0, 0, -4), which takes world x = 4 to 0.
            const double offset = -(caster.pose.r[0][j] * caster.pose.t[0] + caster.pose.r[1][j] * caster.pose.t[1] +
                                    caster.pose.r[2][j] * caster.pose.t[2]);
            set(base + size_t(j), caster.pose.r[0][j], caster.pose.r[1][j], caster.pose.r[2][j], offset);
        }
        set(base + 3, caster.minimum[0], caster.minimum[1], caster.minimum[2], double(caster.mesh));
        set(base + 4, caster.maximum[0], caster.maximum[1], caster.maximum[2], 0.0);
    }
    const SampleGameTableReflection& reflection = table.reflection;
    if (reflection.present)
    {
        double decoded[3];
        // The colour is stored decoded, so the decode values need not be packed. The 1 in w marks
        // the probe as present.
        SampleGameDecodedReflection(reflection, decoded);
        set(kSampleGameLitReflection, decoded[0], decoded[1], decoded[2], 1.0);
        set(kSampleGameLitReflection + 1, reflection.minimum[0], reflection.minimum[1], reflection.minimum[2],
            std::max(reflection.blend, 0.001));
        set(kSampleGameLitReflection + 2, reflection.maximum[0], reflection.maximum[1], reflection.maximum[2], 0.0);
    }
    return true;
}
