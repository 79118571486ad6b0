#version 450
// "Hidden/Internal-DeferredShading"'s Vulkan fragment stages. Pass 0 (the default) lights one
// pixel of the G-buffer with one light by the formula of "Sample/Lit": albedo times the light's
// colour times max(0, n.l) times, for a point light, the falloff 1 / (1 + 25 t) faded to 0 from
// t = 0.64 to 1 (t the squared distance over the squared range, "_LightPos.w" its factor, 0 for a
// directional light, whose direction is "_LightDir"). The position comes from the depth texture
// through the camera's inverse projection (the Vulkan depth is reversed). An HDR camera adds the
// result ("_DstBlend" One); otherwise the lighting target holds exp2(-light), which the lights
// multiply. The shadow variants multiply the light by its shadow term as "Sample/Lit" does:
// SHADOWS_SCREEN reads the directional light's collected screen-space shadow at the pixel,
// SHADOWS_CUBE compares a point light's distance cube with the pixel's distance (both over the
// range, the pixel's 3% nearer), SHADOWS_DEPTH a spot light's depth map through
// "quelt_WorldToShadow0"; "_LightShadowData.x" is the shadowed light's share. SPOT bounds the light
// by its cone, the disc the light matrix "quelt_WorldToLight" maps it onto, and multiplies it by
// the alpha of its cookie "_LightTexture0" there; DIRECTIONAL_COOKIE a directional light by the
// alpha of its cookie, tiled over the world by that matrix; POINT_COOKIE a point light by its cube
// cookie's alpha in the direction that matrix gives. FINAL_PASS decodes
// that target into the camera's colour. LEGACY_LIGHTING makes the light pass of
// "Hidden/Internal-LegacyDeferredLighting" of it: the normal comes from the legacy path's
// "_CameraNormalsTexture", there is no albedo, and the light goes into the light buffer as
// exp2(-light) for the buffer to multiply (LIGHT_BUFFER_HDR: the light itself, to add).
#ifdef FINAL_PASS
layout(set = 1, binding = 0) uniform sampler2D _LightBuffer;
// The blit's uv, unused: the pass reads its own pixel.
layout(location = 0) in vec2 vs_TEXCOORD0;
#else
layout(set = 1, binding = 0) uniform sampler2D _CameraDepthTexture;
#ifdef LEGACY_LIGHTING
layout(set = 1, binding = 1) uniform sampler2D _CameraNormalsTexture;
#define LIGHT_TEXTURES 2
#else
layout(set = 1, binding = 1) uniform sampler2D _CameraGBufferTexture0;
layout(set = 1, binding = 2) uniform sampler2D _CameraGBufferTexture2;
#define LIGHT_TEXTURES 3
#endif
#if defined(SHADOWS_SCREEN)
layout(set = 1, binding = LIGHT_TEXTURES) uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
layout(set = 1, binding = LIGHT_TEXTURES) uniform samplerCube _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
layout(set = 1, binding = LIGHT_TEXTURES) uniform sampler2DShadow _ShadowMapTexture;
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_CUBE) || defined(SHADOWS_DEPTH)
#define COOKIE_BINDING (LIGHT_TEXTURES + 1)
#else
#define COOKIE_BINDING LIGHT_TEXTURES
#endif
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
layout(set = 1, binding = COOKIE_BINDING) uniform sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
layout(set = 1, binding = COOKIE_BINDING) uniform samplerCube _LightTexture0;
#endif
layout(set = 2, binding = 0) uniform DeferredShadingFragment
{
    mat4 quelt_CameraToWorld;
    mat4 quelt_CameraInvProjection;
    mat4 quelt_WorldToShadow0;
    mat4 quelt_WorldToLight;
    vec4 _LightPos;
    vec4 _LightDir;
    vec4 _LightColor;
    vec4 _ScreenParams;
    vec4 _ProjectionParams;
    vec4 _LightPositionRange;
    vec4 _LightShadowData;
    float _DstBlend;
};
#endif
layout(location = 0) out vec4 SV_Target0;

float LightAttenuation(float t)
{
    float inverse = 1.0 / (25.0 * t + 1.0);
    if (t < 0.64)
        return inverse;
    if (t > 1.0)
        return 0.0;
    return inverse * (1.0 - (t - 0.64) / 0.36);
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef FINAL_PASS
    vec3 encoded = texelFetch(_LightBuffer, pixel, 0).rgb;
    SV_Target0 = vec4(-log2(max(encoded, vec3(1.0 / 65536.0))), 1.0);
#else
    float depth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float ndcY = _ProjectionParams.x < 0.0 ? 1.0 - 2.0 * uv.y : 2.0 * uv.y - 1.0;
    vec4 view = quelt_CameraInvProjection * vec4(uv.x * 2.0 - 1.0, ndcY, 1.0 - 2.0 * depth, 1.0);
    vec3 world = (quelt_CameraToWorld * vec4(view.xy / view.w, -view.z / view.w, 1.0)).xyz;
#ifdef LEGACY_LIGHTING
    vec3 albedo = vec3(1.0);
    vec3 n = normalize(texelFetch(_CameraNormalsTexture, pixel, 0).xyz * 2.0 - 1.0);
#else
    vec3 albedo = texelFetch(_CameraGBufferTexture0, pixel, 0).rgb;
    vec3 n = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
#endif
    vec3 towards = -_LightDir.xyz;
    float attenuation = 1.0;
    if (_LightPos.w != 0.0)
    {
        vec3 toLight = _LightPos.xyz - world;
        towards = normalize(toLight);
        attenuation = LightAttenuation(dot(toLight, toLight) * _LightPos.w);
    }
#ifdef SPOT
    // The light matrix takes the cone onto the unit square: inside the disc it fills, in front.
    vec4 inLight = quelt_WorldToLight * vec4(world, 1.0);
    if (!(inLight.w > 0.0 && length(inLight.xy / inLight.w - 0.5) < 0.5))
        attenuation = 0.0;
    else
        attenuation *= textureLod(_LightTexture0, inLight.xy / inLight.w, 0.0).a;
#endif
#ifdef DIRECTIONAL_COOKIE
    // A directional light's cookie tiles the world: its matrix gives the coordinate.
    attenuation *= texture(_LightTexture0, (quelt_WorldToLight * vec4(world, 1.0)).xy).a;
#elif defined(POINT_COOKIE)
    // A point light's cube cookie, in the direction from the light its matrix turns.
    attenuation *= texture(_LightTexture0, (quelt_WorldToLight * vec4(world, 1.0)).xyz).a;
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texelFetch(_ShadowMapTexture, pixel, 0).r;
#elif defined(SHADOWS_CUBE)
    vec3 fromLight = world - _LightPositionRange.xyz;
    float distance = length(fromLight) * _LightPositionRange.w * 0.97;
    shadow = texture(_ShadowMapTexture, fromLight).r < distance ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_DEPTH)
    shadow = mix(_LightShadowData.x, 1.0, textureProj(_ShadowMapTexture, quelt_WorldToShadow0 * vec4(world, 1.0)));
#endif
    vec3 light = albedo * _LightColor.rgb * (max(0.0, dot(n, normalize(towards))) * attenuation * shadow);
#if defined(LIGHT_BUFFER_HDR)
    SV_Target0 = vec4(light, 1.0);
#elif defined(LEGACY_LIGHTING)
    SV_Target0 = vec4(exp2(-light), 1.0);
#else
    SV_Target0 = _DstBlend != 0.0 ? vec4(light, 1.0) : vec4(exp2(-light), 1.0);
#endif
#endif
}
