#version 150 core
// The Spectrum's fragment programs, selected by the same define as the vertex program:
// SPECTRUM_SHAPES or SPECTRUM_LABEL. Uniforms: SPECTRUM_SHAPES: sampler2D fillTops (unit 1);
// SPECTRUM_LABEL: sampler2D labelTexture (unit 0).
// Bound by layers/spectrum/view/SpectrumGlRenderer.cpp.
out vec4 fragColour;

//==============================================================================
// Shapes in straight alpha, one program per kind (SHAPE_PLAIN, SHAPE_BANDS, SHAPE_GLOW, SHAPE_DASH,
// SHAPE_FILL). A band shape splits its height into six equal bands; band k (0 at the
// top) takes t = 1 - (k + 0.5) / 6 and the profile's alpha of t, times the alpha scale (pixels
// above its top take none; a second top adds a second band shape of the same colour):
//   profile 0 (spectrum fill): (t - 0.35) / 0.65 * 0.09 + 0.03 above t = 0.35, else t / 0.35 * 0.03;
//   profile 1 (clash band): t.
// A fill run takes its pixel column's tops from fillTops (one row per trace, four tops a texel,
// 1e30 where unused) and blends their band shapes as drawing them in turn would: 1 - prod (1 - a).
#ifdef SPECTRUM_SHAPES
in vec4 vColour;
in float vRow;
flat in vec4 vBands;
flat in float vSecondTop;

float bandAlpha (float top, float bottom, float profile)
{
    if (vRow < top)
        return 0.0;
    float k = clamp (floor ((vRow - top) / max (bottom - top, 1e-6) * 6.0), 0.0, 5.0);
    float t = 1.0 - (k + 0.5) / 6.0;
    return profile == 0.0 ? (t > 0.35 ? (t - 0.35) / 0.65 * 0.09 + 0.03 : t / 0.35 * 0.03) : t;
}

#if defined(SHAPE_GLOW)
void main()
{
    // Glow, and the core over it inside the core's width (vRow is the offset from the line). A
    // line along a whole row puts the core's edges on pixel centres: those count as inside, so
    // rounding in the interpolation cannot move stretches of them in or out.
    float core = abs (vRow) < vBands.x + 1.0e-4 ? vBands.z : 0.0;
    fragColour = vec4 (vColour.rgb, 1.0 - (1.0 - vColour.a) * (1.0 - core));
}
#elif defined(SHAPE_DASH)
void main()
{
    // A dash: on for the first dash length of every period along the line.
    if (mod (vRow, vBands.y) >= vBands.x)
        discard;
    fragColour = vColour;
}
#elif defined(SHAPE_FILL)
uniform sampler2D fillTops;

void main()
{
    vec4 tops = texelFetch (fillTops, ivec2 (int (gl_FragCoord.x), int (vBands.x)), 0);
    float keep = 1.0;
    for (int k = 0; k < 4; ++k)
        keep *= 1.0 - bandAlpha (tops[k], vBands.y, 0.0) * vBands.z;
    if (keep >= 1.0)
        discard; // above the column's tops
    fragColour = vec4 (vColour.rgb, 1.0 - keep);
}
#elif defined(SHAPE_BANDS)
void main()
{
    float a = bandAlpha (vBands.x, vBands.y, vBands.w) * vBands.z;
    if (vSecondTop >= 0.0)
    {
        // Two shapes of one colour blended in turn: a1 + a2 - a1 a2.
        float b = bandAlpha (vSecondTop, vBands.y, vBands.w) * vBands.z;
        a = a + b - a * b;
    }
    fragColour = vec4 (vColour.rgb, a);
}
#else
void main()
{
    fragColour = vColour;
}
#endif
#endif

//==============================================================================
// Labels: premultiplied pictures, blended with ONE, ONE_MINUS_SRC_ALPHA.
#ifdef SPECTRUM_LABEL
uniform sampler2D labelTexture;
in vec2 vUv;

void main()
{
    fragColour = texture (labelTexture, vUv);
}
#endif
