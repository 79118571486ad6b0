#version 450
// The texture-kinds scene's sampling on Vulkan: fragment (x, y) of a side x side viewport samples
// texel (x, y) of layer u_Sample.layer (a cube face, an array layer, a cube array's layer-face, a
// volume slice) of level u_Sample.level at its centre, through the view and sampler the device
// binds for the texture. Built once per kind: cube (the default), KINDS_ARRAY, KINDS_CUBE_ARRAY
// and KINDS_VOLUME.
layout(push_constant) uniform KindsSampleParameters
{
    int layer;
    int level;
    float side;
    float depth;
} u_Sample;
layout(location = 0) out vec4 o_Color;

// The direction through the centre of texel (s, t) of a cube face, as the face table maps it.
vec3 FaceDirection(int face, vec2 st)
{
    const vec2 c = st * 2.0 - 1.0;
    if (face == 0)
        return vec3(1.0, -c.y, -c.x);
    if (face == 1)
        return vec3(-1.0, -c.y, c.x);
    if (face == 2)
        return vec3(c.x, 1.0, c.y);
    if (face == 3)
        return vec3(c.x, -1.0, -c.y);
    if (face == 4)
        return vec3(c.x, -c.y, 1.0);
    return vec3(-c.x, -c.y, -1.0);
}

#if defined(KINDS_ARRAY)
layout(set = 0, binding = 0) uniform sampler2DArray u_Texture;
vec4 SampleKind(vec2 st)
{
    return textureLod(u_Texture, vec3(st, float(u_Sample.layer)), float(u_Sample.level));
}
#elif defined(KINDS_CUBE_ARRAY)
layout(set = 0, binding = 0) uniform samplerCubeArray u_Texture;
vec4 SampleKind(vec2 st)
{
    return textureLod(u_Texture, vec4(FaceDirection(u_Sample.layer % 6, st), float(u_Sample.layer / 6)),
        float(u_Sample.level));
}
#elif defined(KINDS_VOLUME)
layout(set = 0, binding = 0) uniform sampler3D u_Texture;
vec4 SampleKind(vec2 st)
{
    return textureLod(u_Texture, vec3(st, (float(u_Sample.layer) + 0.5) / u_Sample.depth), float(u_Sample.level));
}
#else
layout(set = 0, binding = 0) uniform samplerCube u_Texture;
vec4 SampleKind(vec2 st)
{
    return textureLod(u_Texture, FaceDirection(u_Sample.layer, st), float(u_Sample.level));
}
#endif

void main()
{
    o_Color = SampleKind(gl_FragCoord.xy / u_Sample.side);
}
