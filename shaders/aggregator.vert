#version 150 core
// The Aggregator's vertex programs. Positions are drawable pixels, x to the right, y downwards
// from the drawable's top-left corner; every program maps them to clip space the same way.
// One define selects the program: SCOPE_RIBBON, SCOPE_COLUMNS, SCOPE_SCREEN or PHOSPHOR_FADE.
// Uniforms: SCOPE_RIBBON: ScopeColorUniforms scopeColor (color, viewport);
//           SCOPE_COLUMNS: vec2 viewport, vec4 bandRect (x0, y0, x1, y1);
//           SCOPE_SCREEN and PHOSPHOR_FADE: vec2 viewport.
// Bound by layers/aggregator/view/ScopeGlRenderer.cpp (the phosphor fade block also by The Gate's line engine).

vec4 pixelToClip (vec2 p, vec2 viewport)
{
    return vec4 ((p.x / viewport.x) * 2.0 - 1.0, 1.0 - (p.y / viewport.y) * 2.0, 0.0, 1.0);
}

//==============================================================================
// Ribbons: one vertex per RibbonVertex (vec2 pos, attribute 0), one colour per draw.
#ifdef SCOPE_RIBBON
struct ScopeColorUniforms
{
    vec4 color;
    vec2 viewport;
};
uniform ScopeColorUniforms scopeColor;
in vec2 inPos;
out vec4 vColor;

void main()
{
    gl_Position = pixelToClip (inPos, scopeColor.viewport);
    vColor = scopeColor.color;
}
#endif

//==============================================================================
// Column traces: one rectangle per draw, its four corners from the vertex id (triangle strip).
#ifdef SCOPE_COLUMNS
uniform vec2 viewport;
uniform vec4 bandRect;

void main()
{
    vec2 corner = vec2 (gl_VertexID >= 2 ? bandRect.z : bandRect.x, (gl_VertexID & 1) == 1 ? bandRect.w : bandRect.y);
    gl_Position = pixelToClip (corner, viewport);
}
#endif

//==============================================================================
// Screen quads: ScreenVertex (vec2 pos, attribute 0; vec2 uv, attribute 1).
#ifdef SCOPE_SCREEN
uniform vec2 viewport;
in vec2 inPos;
in vec2 inUv;
out vec2 vUv;

void main()
{
    gl_Position = pixelToClip (inPos, viewport);
    vUv = inUv;
}
#endif

//==============================================================================
// ---- phosphor fade block begin (shared unchanged with The Gate's line engine) ----
#ifdef PHOSPHOR_FADE
// FadeVertex: vec2 pos (attribute 0, drawable pixels).
uniform vec2 viewport;
in vec2 inPos;
out vec2 vFadeUv;

void main()
{
    gl_Position = vec4 ((inPos.x / viewport.x) * 2.0 - 1.0, 1.0 - (inPos.y / viewport.y) * 2.0, 0.0, 1.0);
    // GL textures keep row 0 at the bottom: the previous frame is read at (u, 1 - v).
    vFadeUv = vec2 (inPos.x / viewport.x, 1.0 - inPos.y / viewport.y);
}
#endif
// ---- phosphor fade block end ----
