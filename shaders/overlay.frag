#version 150 core
// Overlay snapshot, premultiplied ARGB from JUCE; blended with ONE, ONE_MINUS_SRC_ALPHA.
// Uniforms: sampler2D overlay (unit 0). Bound by platform/linux/GlOverlayCompositor.cpp.
uniform sampler2D overlay;
in vec2 uv;
out vec4 fragColour;

void main()
{
    fragColour = texture (overlay, uv);
}
