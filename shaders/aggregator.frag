#version 150 core
// The Aggregator's fragment programs; the define that selects the vertex program selects the
// matching one here: SCOPE_RIBBON, SCOPE_COLUMNS, SCOPE_SCREEN or PHOSPHOR_FADE.
// Uniforms: SCOPE_COLUMNS: samplerBuffer bandPixels (unit 0), ivec4 bandGrid, vec2 viewport;
//           SCOPE_SCREEN: sampler2D screenTexture (unit 0);
//           PHOSPHOR_FADE: sampler2D previousFrame (unit 0), FadeUniforms fade (bgScopeAndAlpha, viewport).
// Bound by layers/aggregator/view/ScopeGlRenderer.cpp (the phosphor fade block also by The Gate's line engine).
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
// The traces of one band, composited in drawing order on the CPU: per pixel the premultiplied
// colour c and the coverage 1 - t of dst' = dst * t + c, blended ONE, ONE_MINUS_SRC_ALPHA.
#ifdef SCOPE_COLUMNS
// The band's pixels column by column from its left edge, each column bandGrid.z rows from its top
// row bandGrid.y, starting at texel bandGrid.w; bandGrid.x is its left column.
uniform samplerBuffer bandPixels;
uniform ivec4 bandGrid;
uniform vec2 viewport;

void main()
{
    int column = int (gl_FragCoord.x) - bandGrid.x;
    int row = int (viewport.y - gl_FragCoord.y) - bandGrid.y;
    fragColour = texelFetch (bandPixels, bandGrid.w + column * bandGrid.z + row);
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
