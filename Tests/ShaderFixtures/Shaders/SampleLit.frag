#version 450
// "Sample/Lit"'s Vulkan fragment stage of the forward passes: Lambert diffuse of "_MainTex" times
// "_Color" under one light ("_WorldSpaceLightPos0": a direction towards it with w 0, a position
// with w 1; "_LightColor0"), a point light attenuated over the squared distance over the squared
// range ("quelt_WorldToLight" scales by 1 / range), each light times its shadow term; the base
// pass adds the ambient of the object's SH ("quelt_SHAr" ... "quelt_SHC", linear light, turned
// into gamma space as the sample game renders). Variants: SHADOWS_SCREEN reads the main light's
// collected screen-space shadow "_ShadowMapTexture" at the pixel's viewport position (its first
// row the view's bottom); FORWARD_ADD drops the ambient,
// and with SHADOWS_CUBE compares the point light's distance cube "_ShadowMapTexture" with the
// pixel's distance (both over the range, the pixel's 3% nearer), "_LightShadowData.x" where the
// cube holds a nearer caster. SHADOW_CHANNELS makes "Test/ShadowChannels" of it (see
// SampleLitFixtureShader.h): each light's shadow term alone in its colour, and SHADOWS_DEPTH a spot
// light's map compared through "quelt_WorldToShadow0". SPOT bounds the additive pass's light by its
// cone, times the alpha of its cookie "_LightTexture0" (the disc the cone fills on it turned round),
// with SHADOWS_DEPTH its depth map. DIRECTIONAL_COOKIE multiplies a main directional light by the
// alpha of its cookie, which tiles the world through "quelt_WorldToLight"; POINT_COOKIE a point
// light by the alpha of its cube cookie in the direction "quelt_WorldToLight" gives. DEFERRED_PASS writes the deferred shading path's G-buffer
// instead, with "_SpecColor" and "_Glossiness" as its specular colour and smoothness (no other
// pass reads them). PREPASS_BASE writes the legacy deferred path's normals (the world normal, no specular);
// PREPASS_FINAL lights the albedo with the sum of the lights that path's light buffer holds at
// the pixel ("_LightBuffer": exp2(-sum), or with QUELT_HDR_ON the sum itself) plus the ambient.
layout(set = 1, binding = 0) uniform sampler2D _MainTex;
#if defined(SHADOWS_SCREEN)
layout(set = 1, binding = 1) uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
layout(set = 1, binding = 1) uniform samplerCube _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
layout(set = 1, binding = 1) uniform sampler2DShadow _ShadowMapTexture;
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_CUBE) || defined(SHADOWS_DEPTH)
#define COOKIE_BINDING 2
#else
#define COOKIE_BINDING 1
#endif
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
layout(set = 1, binding = COOKIE_BINDING) uniform sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
layout(set = 1, binding = COOKIE_BINDING) uniform samplerCube _LightTexture0;
#endif
#ifdef PREPASS_FINAL
layout(set = 1, binding = 1) uniform sampler2D _LightBuffer;
#endif
layout(set = 2, binding = 0) uniform SampleLitFragment
{
    vec4 _Color;
    vec4 _WorldSpaceLightPos0;
    vec4 _LightColor0;
    vec4 quelt_SHAr;
    vec4 quelt_SHAg;
    vec4 quelt_SHAb;
    vec4 quelt_SHBr;
    vec4 quelt_SHBg;
    vec4 quelt_SHBb;
    vec4 quelt_SHC;
    vec4 _ScreenParams;
    vec4 _LightPositionRange;
    vec4 _LightShadowData;
    vec4 _ProjectionParams;
    mat4 quelt_WorldToLight;
#if defined(SHADOW_CHANNELS) || defined(SHADOWS_DEPTH)
    mat4 quelt_WorldToShadow0;
#endif
#ifdef DEFERRED_PASS
    vec4 _SpecColor;
    float _Glossiness;
#endif
};
layout(location = 0) in vec3 vs_WORLD;
layout(location = 1) in vec3 vs_NORMAL;
layout(location = 2) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
#ifdef DEFERRED_PASS
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
#endif

// 1 / (1 + 25 t), faded linearly to 0 between t = 0.64 and 1.
float LightAttenuation(float t)
{
    float inverse = 1.0 / (25.0 * t + 1.0);
    if (t < 0.64)
        return inverse;
    if (t > 1.0)
        return 0.0;
    return inverse * (1.0 - (t - 0.64) / 0.36);
}

vec3 LinearToGamma(vec3 linear)
{
    vec3 c = max(linear, vec3(0.0));
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 AmbientSH(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 l1 = vec3(dot(quelt_SHAr, n1), dot(quelt_SHAg, n1), dot(quelt_SHAb, n1));
    vec4 n2 = n.xyzz * n.yzzx;
    vec3 l2 = vec3(dot(quelt_SHBr, n2), dot(quelt_SHBg, n2), dot(quelt_SHBb, n2));
    return max(l1 + l2 + quelt_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));
}

void main()
{
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    vec3 n = normalize(vs_NORMAL);
#ifdef DEFERRED_PASS
    // The G-buffer: albedo, the material's specular colour and smoothness (what the deferred
    // reflections tint and pick their mip by), the world normal, and the ambient as the
    // exponentially encoded start of the lighting target that the deferred lights multiply.
    SV_Target0 = vec4(albedo.rgb, 1.0);
    SV_Target1 = vec4(_SpecColor.rgb, _Glossiness);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
#ifdef QUELT_HDR_ON
    // An HDR camera's lighting target is its own floating-point target: the lights add.
    SV_Target3 = vec4(albedo.rgb * LinearToGamma(AmbientSH(n)), 1.0);
#else
    SV_Target3 = vec4(exp2(-(albedo.rgb * LinearToGamma(AmbientSH(n)))), 1.0);
#endif
    return;
#endif
#ifdef PREPASS_BASE
    SV_Target0 = vec4(n * 0.5 + 0.5, 0.0);
    return;
#endif
#ifdef PREPASS_FINAL
    // A stand-in buffer without lights may be smaller than the target.
    ivec2 texel = min(ivec2(gl_FragCoord.xy), textureSize(_LightBuffer, 0) - 1);
    vec3 buffered = texelFetch(_LightBuffer, texel, 0).rgb;
#ifdef QUELT_HDR_ON
    vec3 lights = buffered;
#else
    vec3 lights = -log2(max(buffered, vec3(1.0 / 65536.0)));
#endif
    SV_Target0 = vec4(albedo.rgb * (lights + LinearToGamma(AmbientSH(n))), albedo.a);
    return;
#endif
    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w);
    float attenuation = 1.0;
    if (_WorldSpaceLightPos0.w != 0.0)
    {
        vec3 inLight = (quelt_WorldToLight * vec4(vs_WORLD, 1.0)).xyz;
        attenuation = LightAttenuation(dot(inLight, inLight));
#ifdef POINT_COOKIE
        attenuation *= texture(_LightTexture0, inLight).a;
#endif
#ifdef SPOT
        // A spot light's matrix puts its cone's edge at 0.5 of w, in front of it.
        vec4 cone = quelt_WorldToLight * vec4(vs_WORLD, 1.0);
        if (!(cone.w > 0.0 && length(cone.xy / cone.w) < 0.5))
            attenuation = 0.0;
        else
            attenuation *= textureLod(_LightTexture0, 0.5 - cone.xy / cone.w, 0.0).a;
#endif
    }
#ifdef DIRECTIONAL_COOKIE
    // A directional light's cookie tiles the world: its matrix gives the coordinate.
    else
        attenuation = texture(_LightTexture0, (quelt_WorldToLight * vec4(vs_WORLD, 1.0)).xy).a;
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    // Every target's first row holds clip-space y -1, the view's bottom, unless the projection is
    // inverted (x -1 in _ProjectionParams: the Vulkan back buffer, whose first row is the top).
    vec2 screen = gl_FragCoord.xy / _ScreenParams.xy;
    if (_ProjectionParams.x < 0.0)
        screen.y = 1.0 - screen.y;
    shadow = texture(_ShadowMapTexture, screen).r;
#elif defined(SHADOWS_CUBE)
    vec3 fromLight = vs_WORLD - _LightPositionRange.xyz;
    float distance = length(fromLight) * _LightPositionRange.w * 0.97;
    shadow = texture(_ShadowMapTexture, fromLight).r < distance ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_DEPTH)
    shadow = mix(_LightShadowData.x, 1.0, textureProj(_ShadowMapTexture, quelt_WorldToShadow0 * vec4(vs_WORLD, 1.0)));
#endif
#ifdef SHADOW_CHANNELS
    // Inside the light's range, and a spot light's cone: the light matrix scales by 1 / range and
    // puts the cone's edge at 0.5 of w.
    float reach = 1.0;
    if (_WorldSpaceLightPos0.w != 0.0)
    {
        vec4 inLight = quelt_WorldToLight * vec4(vs_WORLD, 1.0);
        reach = dot(inLight.xyz, inLight.xyz) < 1.0 ? 1.0 : 0.0;
#ifdef SHADOWS_DEPTH
        if (!(inLight.w > 0.0 && length(inLight.xy / inLight.w) < 0.5))
            reach = 0.0;
#endif
    }
    vec3 channels = _LightColor0.rgb * (0.8 * shadow * reach);
#ifndef FORWARD_ADD
    channels += vec3(0.1);
#endif
    SV_Target0 = vec4(channels, 1.0);
#else
    vec3 light = _LightColor0.rgb * (max(0.0, dot(n, towards)) * attenuation * shadow);
#ifndef FORWARD_ADD
    light += LinearToGamma(AmbientSH(n));
#endif
    SV_Target0 = vec4(albedo.rgb * light, albedo.a);
#endif
}
