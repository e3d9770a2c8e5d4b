#version 150 core
// The Cube viewport's one program: every vertex carries its position in points, a premultiplied
// colour, two coordinates, a width and a mode (see CubeVertex in layers/cube/logic/CubeTessellation.h).
// Uniforms: vec2 viewport (the drawable in points).
// Bound by layers/cube/view/CubeGlRenderer.cpp.
uniform vec2 viewport;
in vec2 inPos;
in vec4 inColour;
in vec3 inCoord; // u, v, w
in float inMode;
out vec4 vColour;
out vec3 vCoord;
out vec2 vPos;
flat out int vMode;

void main()
{
    gl_Position = vec4 ((inPos.x / viewport.x) * 2.0 - 1.0, 1.0 - (inPos.y / viewport.y) * 2.0, 0.0, 1.0);
    vColour = inColour;
    vCoord = inCoord;
    vPos = inPos;
    vMode = int (inMode + 0.5);
}
