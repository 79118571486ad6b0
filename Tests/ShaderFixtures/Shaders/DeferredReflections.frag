#version 450
// "Hidden/Internal-DeferredReflections"'s Vulkan fragment stages (the vertex stage is the deferred
// light pass's). Pass 0 draws one probe, or the default reflection, over the G-buffer: the view
// ray reflected about the pixel's normal ("_CameraGBufferTexture2") samples the probe's cube
// "quelt_SpecCube0", at a mip the smoothness (the alpha of "_CameraGBufferTexture1") chooses,
// through the probe's box when "quelt_SpecCube0_ProbePosition.w" asks for box projection; the
// sample is decoded by "quelt_SpecCube0_HDR" and tinted by the specular colour (the same texture's
// colour). Its alpha is the probe's weight: 1 inside its box, falling to 0 over the blend distance
// ("quelt_SpecCube1_ProbePosition.w") outside it, so a probe blends over those drawn before it. The
// position comes from the depth texture as in the light pass (the Vulkan depth is reversed).
// COMPOSITE (pass 1) adds the reflections ("_CameraReflectionsTexture") into the lighting target:
// an HDR camera's adds ("_DstBlend" One), an LDR camera's holds exp2(-light), which it multiplies.
#ifdef COMPOSITE
layout(set = 1, binding = 0) uniform sampler2D _CameraReflectionsTexture;
layout(set = 2, binding = 0) uniform DeferredReflectionsComposite
{
    float _DstBlend;
};
#else
layout(set = 1, binding = 0) uniform sampler2D _CameraDepthTexture;
layout(set = 1, binding = 1) uniform sampler2D _CameraGBufferTexture1;
layout(set = 1, binding = 2) uniform sampler2D _CameraGBufferTexture2;
layout(set = 1, binding = 3) uniform samplerCube quelt_SpecCube0;
layout(set = 2, binding = 0) uniform DeferredReflectionsFragment
{
    mat4 quelt_CameraToWorld;
    mat4 quelt_CameraInvProjection;
    vec4 quelt_SpecCube0_HDR;
    vec4 quelt_SpecCube0_BoxMax;
    vec4 quelt_SpecCube0_BoxMin;
    vec4 quelt_SpecCube0_ProbePosition;
    vec4 quelt_SpecCube1_ProbePosition;
    vec4 _ScreenParams;
    vec4 _ProjectionParams;
};
#endif
layout(location = 0) out vec4 SV_Target0;

#ifndef COMPOSITE
// The ray from `world` along `ray` to the box's far side, as seen from the probe's position.
vec3 BoxProjected(vec3 world, vec3 ray)
{
    vec3 planes = mix(quelt_SpecCube0_BoxMin.xyz, quelt_SpecCube0_BoxMax.xyz, step(vec3(0.0), ray));
    vec3 distances = (planes - world) / ray;
    float along = min(min(distances.x, distances.y), distances.z);
    return world + ray * along - quelt_SpecCube0_ProbePosition.xyz;
}
#endif

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef COMPOSITE
    vec3 reflection = texelFetch(_CameraReflectionsTexture, pixel, 0).rgb;
    SV_Target0 = _DstBlend != 0.0 ? vec4(reflection, 0.0) : vec4(exp2(-reflection), 1.0);
#else
    float depth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float ndcY = _ProjectionParams.x < 0.0 ? 1.0 - 2.0 * uv.y : 2.0 * uv.y - 1.0;
    vec4 view = quelt_CameraInvProjection * vec4(uv.x * 2.0 - 1.0, ndcY, 1.0 - 2.0 * depth, 1.0);
    vec3 world = (quelt_CameraToWorld * vec4(view.xy / view.w, -view.z / view.w, 1.0)).xyz;
    vec4 gloss = texelFetch(_CameraGBufferTexture1, pixel, 0);
    vec3 n = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
    vec3 ray = reflect(normalize(world - quelt_CameraToWorld[3].xyz), n);
    if (quelt_SpecCube0_ProbePosition.w > 0.0)
        ray = BoxProjected(world, ray);
    float roughness = 1.0 - gloss.a;
    float mip = roughness * (1.7 - 0.7 * roughness) * float(textureQueryLevels(quelt_SpecCube0) - 1);
    vec4 encoded = textureLod(quelt_SpecCube0, ray, mip);
    vec3 decoded = quelt_SpecCube0_HDR.x * pow(quelt_SpecCube0_HDR.w * (encoded.a - 1.0) + 1.0, quelt_SpecCube0_HDR.y) * encoded.rgb;
    vec3 outside = max(max(quelt_SpecCube0_BoxMin.xyz - world, world - quelt_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = clamp(1.0 - length(outside) / quelt_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(decoded * gloss.rgb, weight);
#endif
}
