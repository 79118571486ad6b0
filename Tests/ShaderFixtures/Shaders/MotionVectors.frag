#version 450
// "Hidden/Internal-MotionVectors"'s Vulkan fragment stages: the motion of the pixel's surface since
// the last frame in the target's uv units, (this frame's position - last frame's) / 2 after the
// divide by w, into red and green. The object pass takes both positions from its vertices and
// writes no motion where "_ForceNoMotion" is set. CAMERA finds the static surface seen at the
// pixel from the camera's depth texture: the linear depth ("_ZBufferParams", the far distance
// "_ProjectionParams.z") along the ray from "_WorldSpaceCameraPos" through the quad's near-plane
// point (at the near distance "_ProjectionParams.y"), and projects it by both view-projections.
// OWN_DEPTH (a camera pass into a target of its own depth) also writes the depth texture's value
// as the fragment's depth, which the object pass then tests against.
#ifdef CAMERA
layout(set = 1, binding = 0) uniform sampler2D _CameraDepthTexture;
layout(set = 2, binding = 0) uniform MotionVectorsCameraFragment
{
    mat4 _NonJitteredVP;
    mat4 _PreviousVP;
    vec4 _ZBufferParams;
    vec4 _ProjectionParams;
    vec4 _WorldSpaceCameraPos;
};
layout(location = 0) in vec3 vs_NEAR;
#else
layout(set = 2, binding = 0) uniform MotionVectorsObjectFragment
{
    float _ForceNoMotion;
};
layout(location = 0) in vec4 vs_CURRENT;
layout(location = 1) in vec4 vs_PREVIOUS;
#endif
layout(location = 0) out vec4 SV_Target0;

void main()
{
#ifdef CAMERA
    float raw = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;
    float eye = _ProjectionParams.z / (_ZBufferParams.x * raw + _ZBufferParams.y);
    vec3 world = _WorldSpaceCameraPos.xyz + (vs_NEAR - _WorldSpaceCameraPos.xyz) * (eye / _ProjectionParams.y);
    vec4 current = _NonJitteredVP * vec4(world, 1.0);
    vec4 previous = _PreviousVP * vec4(world, 1.0);
#ifdef OWN_DEPTH
    gl_FragDepth = raw;
#endif
#else
    vec4 current = vs_CURRENT;
    vec4 previous = vs_PREVIOUS;
#endif
    vec2 motion = (current.xy / current.w - previous.xy / previous.w) * 0.5;
#ifndef CAMERA
    if (_ForceNoMotion > 0.0)
        motion = vec2(0.0);
#endif
    SV_Target0 = vec4(motion, 0.0, 1.0);
}
