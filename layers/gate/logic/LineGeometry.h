#pragma once

#include "layers/gate/logic/LinePatch.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** The audio features one Line frame is driven by (a subset of The Gate's per-frame uniforms). */
struct LineFrameInput
{
    float time = 0.0f;      // seconds
    float level = 0.0f;     // eased intensity
    float idleLevel = 1.0f; // 1 awake, falls toward 0 in silence
    float bassEnergy = 0.0f;
    float midsEnergy = 0.0f;
    float highsEnergy = 0.0f;
    float transient = 0.0f;
    float rmsOverall = 0.0f;
};

//==============================================================================
/** The CPU side of the Line engine: each frame's strokes as triangle strips in target pixels.

    Geometry lies on a 300 x 300 canvas stretched to the target. Every stroke becomes a glow strip
    (3.6 times the core half-width, 0.16 times its opacity) followed by its core strip. Vertices
    are three floats (x, y, edge -1 or +1), at most kMaxVertices per frame.
    The lists are cleared, not freed, between frames. [frame thread] */
class LineGeometry
{
public:
    static constexpr int kMaxVertices = 30000;
    static constexpr int kMaxSparks = 240;
    static constexpr int kSeededSparks = 140;
    static constexpr std::uint32_t kRngSeed = 0xc0ffeeu;

    struct Spark
    {
        float angle = 0.0f;       // radians
        float innerRadius = 0.0f; // canvas units from the centre
        float outerRadius = 0.0f;
        float age = 0.0f;  // seconds
        float life = 0.0f; // seconds
        bool persistent = false;
    };

    /** Forgets the previous frame's time, the sparks and the trickle; the random sequence goes on. */
    void reset() noexcept;

    /** Builds this frame's strips for the patch's style on a target of the given pixel size
        (each side raised to 2 when smaller). Advances the frame clock: dt is 1/60 s after a reset,
        else the time step clamped to 1/120..0.05 s. */
    void buildFrame (const LineFrameInput& in, const LinePatch& patch, int targetWidth, int targetHeight);

    /** Turns a polyline in pixels (x, y pairs) into one strip; drops it when it would give fewer
        than 4 vertices, and adds no point once the frame holds more than kMaxVertices - 2. */
    void appendStroke (const std::vector<float>& points, float halfWidth, bool closed, float alpha);

    /** The burst style's step: ages and turns the sparks, drops expired ones, spawns new ones. */
    void stepBurst (const LineFrameInput& in, float dt);

    //==============================================================================
    /** Core half-width in pixels: max(0.5 x lineWidth x min(W, H) / 300, 0.4). */
    static float coreHalfWidth (float lineWidth, int width, int height) noexcept;
    /** Share of the background mixed into the canvas per frame. */
    static float fadeShare (float trail) noexcept;
    /** Lines, rings or triangles a style draws for a patch count (burst: 0, it ignores it). */
    static int styleCount (int style, int count) noexcept;
    /** Strip opacity gain from the frame's features. */
    static float strokeGain (const LineFrameInput& in) noexcept;
    /** Stroke colour: ink, times tint when the patch has one. */
    static void strokeColour (const LinePatch& patch, float rgb[3]) noexcept;

    const std::vector<float>& getVertices() const noexcept { return vertices; }
    const std::vector<std::int32_t>& getStripCounts() const noexcept { return stripCounts; }
    const std::vector<float>& getStripAlphas() const noexcept { return stripAlphas; }
    const std::vector<float>& getStripWidths() const noexcept { return stripWidths; }
    /** 1 where the strip is the core of the strip before it: the same points at a narrower width,
        vertex for vertex (a glow and its core, both whole); 0 elsewhere. */
    const std::vector<std::uint8_t>& getStripIsCore() const noexcept { return stripIsCore; }
    const std::vector<Spark>& getSparks() const noexcept { return sparks; }
    std::uint32_t getRngState() const noexcept { return rngState; }
    /** The time step the last buildFrame used. */
    float getLastDt() const noexcept { return lastDt; }
    int vertexCount() const noexcept { return (int) (vertices.size() / 3); }

private:
    void clearFrame() noexcept;
    void addStroke (float coreHalfWidth, bool closed, float coreAlpha);
    void buildRibbon (const LineFrameInput&, const LinePatch&, float idle);
    void buildContour (const LineFrameInput&, const LinePatch&, float idle);
    void buildBurstStrokes (const LineFrameInput&);
    void buildTriad (const LineFrameInput&, const LinePatch&, float idle);
    void spawn (int n, bool persistent);
    float nextUniform() noexcept;

    std::vector<float> vertices;
    std::vector<std::int32_t> stripCounts;
    std::vector<float> stripAlphas;
    std::vector<float> stripWidths;
    std::vector<std::uint8_t> stripIsCore;
    std::vector<Spark> sparks;
    std::vector<float> points; // scratch polyline, reused
    std::uint32_t rngState = kRngSeed;
    float emitAccumulator = 0.0f;
    float lastTime = -1.0f;
    float lastDt = 0.0f;
    int width = 2, height = 2;
    float sx = 1.0f, sy = 1.0f, hw = 0.4f;
};

//==============================================================================
/** Whether the Line engine's canvas may be faded from, over resets, resizes and mode changes.
    Canvas mode (trail above 0.02) draws into canvas B over a fade of canvas A; direct mode draws
    into the window over a clear and leaves the canvases alone. [frame thread] */
class LineCanvasState
{
public:
    enum class Background
    {
        ClearWindow, // direct mode
        ClearCanvas, // canvas mode, nothing valid to fade from
        FadeCanvas   // canvas mode, fade canvas A into B
    };

    struct Frame
    {
        bool canvasMode = false;
        bool recreateCanvases = false;
        Background background = Background::ClearWindow;
    };

    /** A new opening or a new preset: the next canvas frame clears instead of fading. */
    void reset() noexcept;
    /** Decides one frame's target and background and updates the state (the end of the frame
        included: the pending reset is consumed). */
    Frame beginFrame (int targetWidth, int targetHeight, float trail) noexcept;

    bool isCanvasValid() const noexcept { return canvasValid; }
    bool hasCanvases() const noexcept { return canvasWidth > 0; }

private:
    int canvasWidth = 0, canvasHeight = 0;
    bool canvasValid = false;
    bool resetPending = true;
};
} // namespace lumenoid
