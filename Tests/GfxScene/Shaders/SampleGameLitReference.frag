#version 450
// The lit sample-game reference's fragment stage, for raw GL and the harness's own Vulkan path
// alike: the formula of GfxSceneSampleGameLighting.h with the shadows decided by a ray test from
// the pixel's world position to each light against the boxes of the other meshes (no shadow map).
//
// The lighting vectors (GfxSceneSampleGameLighting.cpp, PackSampleGameLighting):
//   0: ambient rgb, light count      1: camera position, caster count
//   2: camera forward, shadow distance
//   3 + 6 i: light i's direction towards it (w 0) or position (w 1); its colour, range; its
//            shadows (x 1 when cast), strength, a directional light's cookie offsets; a spot light's direction and the cosine of half
//            its cone (w -2 for the other lights); its cookie's u and v axes over the distance
//            along the direction (a directional light's: over the tile side), the first's w 1 when
//            the light has a cookie ("u_Cookie"); a point light's cube cookie: its node's x axis
//            first, then (A, B, 0, 1), the alpha A + B times the x of the unit direction
//   27 + 5 c: caster c's world-to-box rows (3), its box minimum with its mesh, maximum
//   67: the reflection probe's decoded colour, w 1 when there is one; 68: its box minimum, the
//       blend distance; 69: its box maximum
//   70: x 1 when the lights pass through the legacy deferred path's LDR light buffer (its normals
//       texture of 8 bits a channel, the light buffer of 8 bits a channel, the main light, the
//       first, drawn last)
// The draw's receiver holds the drawn mesh's index, then its specular colour.
#define LIT_VECTORS 71
#define FIRST_LIGHT 3
#define LIGHT_VECTORS 6
#define FIRST_CASTER 27
#define REFLECTION 67
#define LIGHT_BUFFER 70
#ifdef VULKAN
layout(set = 0, binding = 0) uniform sampler2D u_Texture;
layout(set = 0, binding = 2) uniform sampler2D u_Cookie;
layout(set = 0, binding = 1, std140) uniform SampleGameLighting
{
    vec4 u_Lighting[LIT_VECTORS];
};
layout(push_constant) uniform SampleGameDraw
{
    vec4 color;
    vec4 receiver;
} u_Draw;
#define DRAW_COLOR u_Draw.color
#define DRAW_RECEIVER u_Draw.receiver.x
#define DRAW_SPECULAR u_Draw.receiver.yzw
#else
layout(binding = 0) uniform sampler2D u_Texture;
layout(binding = 2) uniform sampler2D u_Cookie;
layout(std140, binding = 1) uniform SampleGameLighting
{
    vec4 u_Lighting[LIT_VECTORS];
};
uniform vec4 u_Color;
uniform vec4 u_Receiver;
#define DRAW_COLOR u_Color
#define DRAW_RECEIVER u_Receiver.x
#define DRAW_SPECULAR u_Receiver.yzw
#endif
layout(location = 0) in vec2 v_UV;
layout(location = 1) in vec3 v_World;
layout(location = 2) in vec3 v_Normal;
layout(location = 0) out vec4 outColor;

float LightAttenuation(float t)
{
    float inverse = 1.0 / (25.0 * t + 1.0);
    if (t < 0.64)
        return inverse;
    if (t > 1.0)
        return 0.0;
    return inverse * (1.0 - (t - 0.64) / 0.36);
}

// Whether the segment from `origin` along `direction` up to `reach` enters a box of another mesh.
bool Occluded(vec3 origin, vec3 direction, float reach)
{
    int casters = int(u_Lighting[1].w);
    for (int c = 0; c < casters; ++c)
    {
        int base = FIRST_CASTER + c * 5;
        if (u_Lighting[base + 3].w == DRAW_RECEIVER)
            continue;
        vec3 o = vec3(dot(u_Lighting[base].xyz, origin) + u_Lighting[base].w, dot(u_Lighting[base + 1].xyz, origin) + u_Lighting[base + 1].w,
            dot(u_Lighting[base + 2].xyz, origin) + u_Lighting[base + 2].w);
        vec3 d = vec3(dot(u_Lighting[base].xyz, direction), dot(u_Lighting[base + 1].xyz, direction), dot(u_Lighting[base + 2].xyz, direction));
        vec3 lo = u_Lighting[base + 3].xyz;
        vec3 hi = u_Lighting[base + 4].xyz;
        float near = 0.0;
        float far = reach;
        bool miss = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (abs(d[axis]) < 1e-12)
            {
                miss = miss || o[axis] < lo[axis] || o[axis] > hi[axis];
                continue;
            }
            float t1 = (lo[axis] - o[axis]) / d[axis];
            float t2 = (hi[axis] - o[axis]) / d[axis];
            near = max(near, min(t1, t2));
            far = min(far, max(t1, t2));
        }
        if (!miss && near <= far)
            return true;
    }
    return false;
}

// A value as a channel of 8 bits stores it.
vec3 StoredIn8Bits(vec3 value)
{
    return floor(clamp(value, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
}

void main()
{
    vec4 albedo = texture(u_Texture, v_UV) * DRAW_COLOR;
    vec3 n = normalize(v_Normal);
    vec3 light = u_Lighting[0].rgb;
    // The LDR light buffer starts at 1; each light's pass multiplies it by exp2(-light), and the
    // buffer keeps the product in its 8 bits, which the final pass reads back as -log2.
    bool lightBuffer = u_Lighting[LIGHT_BUFFER].x != 0.0;
    vec3 buffered = vec3(1.0);
    // Its lights read the normal from the path's normals texture, 8 bits a channel too.
    if (lightBuffer)
        n = normalize(StoredIn8Bits(n * 0.5 + 0.5) * 2.0 - 1.0);
    float viewDepth = dot(v_World - u_Lighting[1].xyz, u_Lighting[2].xyz);
    int lights = int(u_Lighting[0].w);
    for (int step = 0; step < lights; ++step)
    {
        // The path draws the main directional light, the first, after the others.
        int i = lightBuffer ? (step + 1) % lights : step;
        int base = FIRST_LIGHT + i * LIGHT_VECTORS;
        vec4 where = u_Lighting[base];
        vec4 color = u_Lighting[base + 1];
        vec4 shadows = u_Lighting[base + 2];
        vec4 cone = u_Lighting[base + 3];
        vec4 cookieU = u_Lighting[base + 4];
        vec4 cookieV = u_Lighting[base + 5];
        vec3 towards = where.xyz;
        float attenuation = 1.0;
        float reach = 3.0e38;
        if (where.w != 0.0)
        {
            vec3 d = where.xyz - v_World;
            reach = length(d);
            towards = d / reach;
            attenuation = LightAttenuation(dot(d, d) / (color.w * color.w));
            if (cookieV.w != 0.0)
                attenuation *= cookieV.x + cookieV.y * dot(-towards, cookieU.xyz);
            if (-dot(towards, cone.xyz) < cone.w)
                attenuation = 0.0;
            else if (cookieU.w != 0.0)
            {
                vec3 fromLight = -d;
                float along = dot(fromLight, cone.xyz);
                attenuation *= textureLod(u_Cookie, 0.5 + vec2(dot(fromLight, cookieU.xyz), dot(fromLight, cookieV.xyz)) / along, 0.0).a;
            }
        }
        else if (cookieU.w != 0.0)
            attenuation = texture(u_Cookie, vec2(dot(v_World, cookieU.xyz), dot(v_World, cookieV.xyz)) + shadows.zw).a;
        float facing = max(0.0, dot(n, towards));
        float shadow = 1.0;
        bool reaches = shadows.x != 0.0 && (where.w != 0.0 || viewDepth <= u_Lighting[2].w);
        if (reaches && facing > 0.0 && Occluded(v_World, towards, reach))
            shadow = 1.0 - shadows.y;
        vec3 lit = color.rgb * facing * attenuation * shadow;
        if (lightBuffer)
            buffered = StoredIn8Bits(buffered * StoredIn8Bits(exp2(-lit)));
        else
            light += lit;
    }
    if (lightBuffer)
        light += -log2(max(buffered, vec3(1.0 / 65536.0)));
    // The probe's one colour tinted by the specular colour, weighed by how far outside its box the
    // point lies.
    vec3 reflection = vec3(0.0);
    if (u_Lighting[REFLECTION].w != 0.0)
    {
        vec3 outside = max(max(u_Lighting[REFLECTION + 1].xyz - v_World, v_World - u_Lighting[REFLECTION + 2].xyz), vec3(0.0));
        float weight = clamp(1.0 - length(outside) / u_Lighting[REFLECTION + 1].w, 0.0, 1.0);
        reflection = u_Lighting[REFLECTION].rgb * DRAW_SPECULAR * weight;
    }
    outColor = vec4(albedo.rgb * light + reflection, albedo.a);
}
