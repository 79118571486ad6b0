#version 450
// The pass-apply scene's expected picture on a 64 x 64 target: three columns of 21, 21 and 22
// pixels, the blue "_Color" ({}), red ({RED_ON}) and the One/One blend of the "_Color"
// (0.25, 0, 0, 1) ({}) over the (0, 0, 64) clear, which reads (64, 0, 64, 255).
layout(location = 0) out vec4 outColor;

void main()
{
    if (gl_FragCoord.x < 21.0)
        outColor = vec4(0.0, 0.0, 1.0, 1.0);
    else if (gl_FragCoord.x < 42.0)
        outColor = vec4(1.0, 0.0, 0.0, 1.0);
    else
        outColor = vec4(64.0 / 255.0, 0.0, 64.0 / 255.0, 1.0);
}
