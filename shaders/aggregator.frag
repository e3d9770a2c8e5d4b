#version 150 core
// The Aggregator's fragment programs; the define that selects the vertex program selects the
// matching one here: SCOPE_RIBBON, SCOPE_COLUMNS, SCOPE_SCREEN or PHOSPHOR_FADE.
// Uniforms: SCOPE_COLUMNS: usamplerBuffer columnRows (unit 0), int firstColumn, columnCount,
//                          firstTrace, traceCount, vec4 paints[3 * 32], vec2 viewport;
//           SCOPE_SCREEN: sampler2D screenTexture (unit 0);
//           PHOSPHOR_FADE: sampler2D previousFrame (unit 0), FadeUniforms fade (bgScopeAndAlpha, viewport).
// Bound by layers/aggregator/ScopeGlRenderer.cpp (the phosphor fade block also by The Gate's line engine).
out vec4 fragColour;

//==============================================================================
#ifdef SCOPE_RIBBON
in vec4 vColor;

void main()
{
    fragColour = vColor; // unchanged
}
#endif

//==============================================================================
// The traces of one band, composited per pixel in drawing order. Each lights, in every pixel
// column, a run of rows per ribbon; a pixel in the run takes the ribbon. Halo and glow add their
// premultiplied colour, the core blends over: dst' = dst * t + c throughout, so the band's result
// (c, 1 - t) is blended ONE, ONE_MINUS_SRC_ALPHA.
#ifdef SCOPE_COLUMNS
// Per trace and column one texel at (trace columnCount + column): the rows lit by any of the
// three ribbons, by the halo, the glow and the core, each the first row | last row << 16, rows
// counted from the top.
uniform usamplerBuffer columnRows;
uniform int firstColumn;
uniform int columnCount;
uniform int firstTrace;
uniform int traceCount;
// Per trace of the band: halo rgb (premultiplied), glow rgb (premultiplied), core rgb and alpha.
uniform vec4 paints[3 * 32];
uniform vec2 viewport;

void main()
{
    int column = clamp (int (gl_FragCoord.x) - firstColumn, 0, columnCount - 1);
    uint row = uint (viewport.y - gl_FragCoord.y);
    vec3 c = vec3 (0.0);
    float t = 1.0;
    for (int i = 0; i < traceCount; ++i)
    {
        uvec4 runs = texelFetch (columnRows, (firstTrace + i) * columnCount + column);
        // Which runs hold the row (no branches: pixels shaded side by side take different ones).
        bvec4 lit = bvec4 (uvec4 (greaterThanEqual (uvec4 (row), runs & 0xffffu)) & uvec4 (lessThanEqual (uvec4 (row), runs >> 16)));
        vec4 core = paints[3 * i + 2];
        float a = lit.w ? core.a : 0.0;
        c = (c + (lit.y ? paints[3 * i].rgb : vec3 (0.0)) + (lit.z ? paints[3 * i + 1].rgb : vec3 (0.0))) * (1.0 - a) + core.rgb * a;
        t *= 1.0 - a;
    }
    fragColour = vec4 (c, 1.0 - t);
}
#endif

//==============================================================================
#ifdef SCOPE_SCREEN
uniform sampler2D screenTexture; // linear filtering, clamped to the edges
in vec2 vUv;

void main()
{
    fragColour = texture (screenTexture, vUv);
}
#endif

//==============================================================================
// ---- phosphor fade block begin (shared unchanged with The Gate's line engine) ----
#ifdef PHOSPHOR_FADE
struct FadeUniforms
{
    vec4 bgScopeAndAlpha; // rgb: background to fade toward; a: fade amount 0..1
    vec2 viewport;
};
uniform FadeUniforms fade;
uniform sampler2D previousFrame; // linear filtering, clamped to the edges
in vec2 vFadeUv;

void main()
{
    vec4 c = texture (previousFrame, vFadeUv);
    // Each frame moves every pixel toward the background by the fade amount; the result is opaque.
    fragColour = vec4 (mix (c.rgb, fade.bgScopeAndAlpha.rgb, fade.bgScopeAndAlpha.a), 1.0);
}
#endif
// ---- phosphor fade block end ----
