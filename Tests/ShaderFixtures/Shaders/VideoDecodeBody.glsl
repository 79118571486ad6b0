// The passes of "Hidden/VideoDecode", chosen by PASS. Planes are read texel by texel
// (texelFetch) so that 4:2:0 chroma lands exactly on the pixels that share it, as the CPU
// conversion does, whatever filter the plane textures carry. The decoder hands its planes bottom
// row first, as textures keep their rows, so chroma row k of the picture is the chroma plane's row
// (rows - 1 - k): an odd height then keeps its last chroma row at the plane's bottom.
//
// Limited-range BT.601, with Y, Cb and Cr in [0, 1]:
//   R = 1.164383 (Y - 16/255) + 1.596027 (Cr - 128/255)
//   G = 1.164383 (Y - 16/255) - 0.391762 (Cb - 128/255) - 0.812968 (Cr - 128/255)
//   B = 1.164383 (Y - 16/255) + 2.017232 (Cb - 128/255)
// Alpha: "Full" passes take the alpha samples as they are; the plain one expands them from the
// limited range like Y. Every pass scales alpha by _AlphaParam (1 for decoding, the composite's
// fade otherwise).

vec3 YCbCrToRGB(float y, float cb, float cr)
{
    float luma = 1.164383 * (y - 16.0 / 255.0);
    float u = cb - 128.0 / 255.0;
    float v = cr - 128.0 / 255.0;
    return clamp(vec3(luma + 1.596027 * v, luma - 0.391762 * u - 0.812968 * v, luma + 2.017232 * u), 0.0, 1.0);
}

// A plane texel: the plane textures hold one 8-bit channel, which samples as alpha.
float Plane(sampler2D plane, ivec2 p)
{
    return texelFetch(plane, p, 0).a;
}

// The chroma texel of luma pixel p, both planes stored bottom row first.
ivec2 ChromaOf(ivec2 p, int lumaRows, sampler2D chroma)
{
    int rows = textureSize(chroma, 0).y;
    return ivec2(p.x / 2, max(rows - 1 - (lumaRows - 1 - p.y) / 2, 0));
}

// The destination pixel: the first `width` columns of a plane `size` big; flipped counts rows from
// the other end.
ivec2 PixelOf(ivec2 size, int width, bool flipped)
{
    ivec2 p = ivec2(floor(vs_TEXCOORD0 * vec2(float(width), float(size.y))));
    p = clamp(p, ivec2(0), ivec2(width - 1, size.y - 1));
    if (flipped)
        p.y = size.y - 1 - p.y;
    return p;
}

void main()
{
#if PASS == 0 || PASS == 1 || PASS == 2
    // Planar: Y (with alpha beside the picture in its right half for 1 and 2), Cb and Cr at half
    // resolution in both directions.
    ivec2 size = textureSize(_MainTex, 0);
    int width = PASS == 0 ? size.x : size.x / 2;
    ivec2 p = PixelOf(size, width, false);
    float y = Plane(_MainTex, p);
    float cb = Plane(_SecondTex, ChromaOf(p, size.y, _SecondTex));
    float cr = Plane(_ThirdTex, ChromaOf(p, size.y, _ThirdTex));
    float alpha = 1.0;
#if PASS != 0
    alpha = Plane(_MainTex, ivec2(p.x + width, p.y));
#if PASS == 2
    alpha = clamp(1.164383 * (alpha - 16.0 / 255.0), 0.0, 1.0);
#endif
#endif
    SV_Target0 = vec4(YCbCrToRGB(y, cb, cr), alpha * _AlphaParam);
#elif PASS == 3
    ivec2 size = textureSize(_MainTex, 0);
    vec4 c = texelFetch(_MainTex, PixelOf(size, size.x, true), 0);
    SV_Target0 = vec4(c.rgb, c.a * _AlphaParam);
#elif PASS == 4
    // Colour in the left half, alpha (its red) in the right half.
    ivec2 size = textureSize(_MainTex, 0);
    int width = size.x / 2;
    ivec2 p = PixelOf(size, width, true);
    vec3 c = texelFetch(_MainTex, p, 0).rgb;
    float alpha = texelFetch(_MainTex, ivec2(p.x + width, p.y), 0).r;
    SV_Target0 = vec4(c, alpha * _AlphaParam);
#elif PASS == 5 || PASS == 6
    // Semi-planar: Y (alpha beside it for 6) and one half-height plane of Cb, Cr byte pairs.
    ivec2 size = textureSize(_MainTex, 0);
    int width = PASS == 5 ? size.x : size.x / 2;
    ivec2 p = PixelOf(size, width, true);
    float y = Plane(_MainTex, p);
    ivec2 chroma = ChromaOf(p, size.y, _SecondTex);
    chroma.x *= 2;
    float cb = Plane(_SecondTex, chroma);
    float cr = Plane(_SecondTex, chroma + ivec2(1, 0));
    float alpha = 1.0;
#if PASS == 6
    alpha = Plane(_MainTex, ivec2(p.x + width, p.y));
#endif
    SV_Target0 = vec4(YCbCrToRGB(y, cb, cr), alpha * _AlphaParam);
#else
    // The composite: a finished picture over the camera's image, faded by _AlphaParam.
    vec4 c = texture(_MainTex, vs_TEXCOORD0);
    SV_Target0 = vec4(c.rgb, c.a * _AlphaParam);
#endif
}
