#version 450
// "Test/LitProbe"'s Vulkan fragment stage: the object's light-probe SH at the world normal (the
// constant, linear and quadratic terms as the seven built-in vectors hold them), the main light's
// colour times the cosine to its direction, and the four vertex lights, each its colour times the
// cosine to it over 1 + its squared distance times its attenuation; from one uniform block in set 2;
// with LIGHTMAP_ON plus the lightmap "quelt_Lightmap" (set 1) at the lightmap coordinates. An object
// drawn with a light probe proxy volume ("quelt_ProbeVolumeParams".x 1) takes the SH's constant and
// linear terms from the volume's coefficient texture "quelt_ProbeVolumeSH" (set 1, binding 1) at
// the point drawn instead, in the volume's space when ".y" is 1, each channel's block of the
// texture's width a quarter of it, clamped half a texel ("z" the texel width) inside the block.
// Every object adds its reflection probe's cubemap "quelt_SpecCube0" (set 1, binding 2) at the
// normal, decoded by "quelt_SpecCube0_HDR": x times the range (alpha where w is 1) to the power y.
layout(set = 2, binding = 0) uniform LitProbeFragment
{
    vec4 quelt_SHAr;
    vec4 quelt_SHAg;
    vec4 quelt_SHAb;
    vec4 quelt_SHBr;
    vec4 quelt_SHBg;
    vec4 quelt_SHBb;
    vec4 quelt_SHC;
    vec4 _WorldSpaceLightPos0;
    vec4 _LightColor0;
    vec4 quelt_4LightPosX0;
    vec4 quelt_4LightPosY0;
    vec4 quelt_4LightPosZ0;
    vec4 quelt_4LightAtten0;
    vec4 quelt_LightColor0;
    vec4 quelt_LightColor1;
    vec4 quelt_LightColor2;
    vec4 quelt_LightColor3;
    vec4 quelt_ProbeVolumeParams;
    vec4 quelt_ProbeVolumeSizeInv;
    vec4 quelt_ProbeVolumeMin;
    vec4 quelt_SpecCube0_HDR;
    mat4 quelt_ProbeVolumeWorldToObject;
};
layout(set = 1, binding = 1) uniform sampler3D quelt_ProbeVolumeSH;
layout(set = 1, binding = 2) uniform samplerCube quelt_SpecCube0;
layout(location = 0) in vec3 vs_POSITION0;
layout(location = 1) in vec3 vs_NORMAL0;
layout(location = 0) out vec4 outColor;
#ifdef LIGHTMAP_ON
layout(set = 1, binding = 0) uniform sampler2D quelt_Lightmap;
layout(location = 2) in vec2 vs_TEXCOORD1;
#endif

void main()
{
    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    vec3 sh = vec3(dot(quelt_SHAr, n), dot(quelt_SHAg, n), dot(quelt_SHAb, n));
    if (quelt_ProbeVolumeParams.x == 1.0)
    {
        vec3 position = quelt_ProbeVolumeParams.y == 1.0 ? (quelt_ProbeVolumeWorldToObject * vec4(vs_POSITION0, 1.0)).xyz : vs_POSITION0;
        vec3 texCoord = (position - quelt_ProbeVolumeMin.xyz) * quelt_ProbeVolumeSizeInv.xyz;
        float halfTexel = 0.5 * quelt_ProbeVolumeParams.z;
        float x = clamp(texCoord.x * 0.25, halfTexel, 0.25 - halfTexel);
        sh = vec3(dot(texture(quelt_ProbeVolumeSH, vec3(x, texCoord.yz)), n),
            dot(texture(quelt_ProbeVolumeSH, vec3(x + 0.25, texCoord.yz)), n),
            dot(texture(quelt_ProbeVolumeSH, vec3(x + 0.5, texCoord.yz)), n));
    }
    vec4 quadratic = n.xyzz * n.yzzx;
    sh += vec3(dot(quelt_SHBr, quadratic), dot(quelt_SHBg, quadratic), dot(quelt_SHBb, quadratic));
    sh += quelt_SHC.rgb * (n.x * n.x - n.y * n.y);
    vec3 direct = _LightColor0.rgb * max(dot(n.xyz, _WorldSpaceLightPos0.xyz), 0.0);
    vec4 toLightX = quelt_4LightPosX0 - vs_POSITION0.x;
    vec4 toLightY = quelt_4LightPosY0 - vs_POSITION0.y;
    vec4 toLightZ = quelt_4LightPosZ0 - vs_POSITION0.z;
    vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(1e-6));
    vec4 cosine = max((toLightX * n.x + toLightY * n.y + toLightZ * n.z) * inversesqrt(lengthSq), vec4(0.0));
    vec4 weight = cosine / (1.0 + lengthSq * quelt_4LightAtten0);
    vec3 vertexLights = quelt_LightColor0.rgb * weight.x + quelt_LightColor1.rgb * weight.y + quelt_LightColor2.rgb * weight.z
        + quelt_LightColor3.rgb * weight.w;
    vec4 reflection = texture(quelt_SpecCube0, n.xyz);
    float range = quelt_SpecCube0_HDR.w * (reflection.a - 1.0) + 1.0;
    vec3 color = sh + direct + vertexLights + quelt_SpecCube0_HDR.x * pow(range, quelt_SpecCube0_HDR.y) * reflection.rgb;
#ifdef LIGHTMAP_ON
    color += texture(quelt_Lightmap, vs_TEXCOORD1).rgb;
#endif
    outColor = vec4(color, 1.0);
}
