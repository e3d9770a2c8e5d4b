#version 150 core
// Overlay snapshot: a quad over the whole drawable, generated from gl_VertexID (no vertex buffer).
// Uniforms: none here; overlay.frag binds `overlay`. Bound by platform/linux/GlOverlayCompositor.cpp.
out vec2 uv;

void main()
{
    // 0: top-left, 1: bottom-left, 2: top-right, 3: bottom-right (triangle strip)
    vec2 corner = vec2 (float (gl_VertexID / 2), float (gl_VertexID % 2));
    uv = corner;                                    // v = 0 is the picture's top row
    gl_Position = vec4 (corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
