/*
 * Runs the Cube window across two threads. On the message thread, open() builds the panel and its
 * GPU window, and each engine change copies the engine's state, with a new label atlas when
 * needed, into handOver. On the frame thread, gpuStarted() creates the GL objects, drawFrame()
 * takes that copy and draws it or shows the kept picture, and gpuStopping() deletes the objects.
 * The renderer and the hand-over must outlive the frame thread, which sets the order of the
 * tear-down.
 */
#include "layers/cube/view/CubeWindowController.h"

#include "ui/Look.h"

#include "layers/cube/logic/CubeTessellation.h"
#include "layers/cube/view/CubeGlRenderer.h"
#include "layers/cube/view/CubePanelComponent.h"
#include "platform/GpuWindow.h"
#include "ui/LookFonts.h"
#include "layers/common/logic/ArgbColour.h"

#include <chrono>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr double kCubeFramesPerSecond = 60.0;
constexpr std::uint32_t kCubeWindowBackground = Look::kPanel; // 0.016, 0.031, 0.039
} // namespace

CubeWindowController::CubeWindowController() : renderer (std::make_unique<CubeGlRenderer>()) {}

CubeWindowController::~CubeWindowController()
{
    // Cleared first, so that nothing in the tear-down can call back into the owner.
    onCloseButton = nullptr;
    if (gpuWindow != nullptr)
        gpuWindow->release(); // the GpuWindow's order, while the GL renderer still exists
    // Reset by hand: members go in reverse order of declaration, which would destroy the renderer
    // and handOver before the window that uses them.
    gpuWindow.reset();
    panel = nullptr;
}

void CubeWindowController::stopFrameThread()
{
    if (gpuWindow != nullptr)
        gpuWindow->stopFrameThread();
}

bool CubeWindowController::open()
{
    // A second call returns false too and leaves the existing window as it is.
    if (gpuWindow != nullptr || ! desktopHasScreen())
        return false;

    auto content = std::make_unique<CubePanelComponent>();
    // Taken before the move below; it stays valid only as long as gpuWindow owns the content, so
    // both are cleared together.
    panel = content.get();
    panel->setSize (kWidth, kHeight);

    GpuWindow::Options options;
    options.title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Cube");
    options.background = juce::Colour (kCubeWindowBackground);
    options.minWidth = kMinWidth;
    options.minHeight = kMinHeight;
    options.placement = PlacementRules { kMinWidth, kMinHeight, kWidth, kHeight };
    options.framesPerSecond = kCubeFramesPerSecond;
    gpuWindow = std::make_unique<GpuWindow> (static_cast<GpuViewRenderer&> (*this), std::move (content), options);
    // Looks the callback up at the moment of the click, so it may be set or replaced after open().
    gpuWindow->onCloseButton = [this] {
        if (onCloseButton)
            onCloseButton();
    };
    panel->setViewport (gpuWindow->getArea());
    panel->onEngineChanged = [this] (const CubeWaterfallEngine&) { publishFrameInputs(); };
    // Published before the window opens, so the first frame already finds a palette, a history and
    // an atlas; setSize() above has given the viewport its bounds by then.
    publishFrameInputs();

    // No saved rectangle: centred on the main screen at the default size.
    if (! gpuWindow->open ({ -1, -1, 0, 0 }))
    {
        gpuWindow.reset();
        panel = nullptr;
        return false;
    }
    // Called directly because JUCE sends no resized() when the size has not changed.
    panel->resized();
    return true;
}

bool CubeWindowController::hasFailed() const noexcept { return gpuWindow != nullptr && gpuWindow->hasFailed(); }

bool CubeWindowController::hasWindow() const noexcept { return gpuWindow != nullptr && gpuWindow->isOpen(); }

bool CubeWindowController::isWindowVisible() const { return gpuWindow != nullptr && gpuWindow->isShowing(); }

void CubeWindowController::setVisible (bool visible)
{
    if (! hasWindow())
        return;
    if (visible)
    {
        gpuWindow->show();
        gpuWindow->bringToFront();
    }
    else
    {
        gpuWindow->hide();
    }
}

GpuView* CubeWindowController::getGpuView() const noexcept { return gpuWindow != nullptr ? gpuWindow->getView() : nullptr; }

LayerWindow* CubeWindowController::getWindow() const noexcept { return gpuWindow != nullptr ? gpuWindow->getWindow() : nullptr; }

void CubeWindowController::drawLabelAtlas (float side, std::uint32_t labelColour)
{
    // The four texts, each in its cell at the height and colour the draw list gives it.
    juce::Image atlas (juce::Image::ARGB, CubeLabelAtlasLayout::kWidth, CubeLabelAtlasLayout::kHeight, true);
    {
        // The inner scope ends the Graphics before the pixels are read below.
        juce::Graphics g (atlas);
        struct Cell
        {
            CubeText which;
            float width, fontHeight;
            std::uint32_t colour;
        };
        const Cell cells[] = { { CubeText::title, 180.0f, cubeTitleFontHeight (side), argb::withAlpha (labelColour, 0.55f) },
                               { CubeText::freq, 40.0f, cubeLabelFontHeight (side), labelColour },
                               { CubeText::time, 60.0f, cubeLabelFontHeight (side), labelColour },
                               { CubeText::level, 24.0f, cubeLabelFontHeight (side), labelColour } };
        for (const auto& cell : cells)
        {
            CubeTextItem item;
            item.which = cell.which;
            g.setFont (LookFonts::monoFont (cell.fontHeight));
            g.setColour (juce::Colour (cell.colour));
            g.drawText (juce::String::fromUTF8 (item.utf8()),
                        juce::Rectangle<float> (0.0f, (float) CubeLabelAtlasLayout::cellTop (cell.which), cell.width,
                                                (float) CubeLabelAtlasLayout::kCellHeight),
                        juce::Justification::centredLeft, true);
        }
    }
    // Copied row by row because an image line may be longer in memory than its visible pixels;
    // here row y starts at element y * kWidth, with no gaps. JUCE's ARGB pixels are already
    // premultiplied, as uploadLabels() expects.
    std::vector<std::uint32_t> pixels ((size_t) (CubeLabelAtlasLayout::kWidth * CubeLabelAtlasLayout::kHeight));
    {
        const juce::Image::BitmapData data (atlas, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < CubeLabelAtlasLayout::kHeight; ++y)
            std::memcpy (pixels.data() + (size_t) (y * CubeLabelAtlasLayout::kWidth), data.getLinePointer (y),
                         (size_t) CubeLabelAtlasLayout::kWidth * 4);
    }
    handOver.publishAtlas (std::move (pixels), CubeLabelAtlasLayout::kWidth, CubeLabelAtlasLayout::kHeight);
}

void CubeWindowController::publishFrameInputs()
{
    if (panel == nullptr)
        return;
    const auto& engine = panel->getEngine();
    const auto vp = panel->getViewportBounds();
    const float side = (float) std::min (vp.getWidth(), vp.getHeight());
    const auto labelColour = engine.getPalette().label;
    // The label sizes follow the shorter side: going from 500 x 300 to 600 x 300 keeps the side at
    // 300 and the atlas, while 500 x 400 redraws it. The initial side of -1 matches no viewport,
    // so the first call draws one.
    if (side != atlasSide || labelColour != atlasColour)
    {
        atlasSide = side;
        atlasColour = labelColour;
        drawLabelAtlas (side, labelColour);
    }
    handOver.publish (engine);
}

//==============================================================================
bool CubeWindowController::gpuStarted()
{
    // A new context holds no label texture, so the version restarts at 0, as for a frame that has
    // taken no atlas yet.
    frameAtlasVersion = 0;
    return renderer->create();
}

void CubeWindowController::gpuStopping() { renderer->release(); }

void CubeWindowController::drawFrame (int width, int height, float scale)
{
    // Done before the kept picture is considered, so the rule below judges the newest inputs and
    // atlas version.
    if (handOver.take (frameInputs, frameAtlas, frameAtlasWidth, frameAtlasHeight, frameAtlasVersion))
        renderer->uploadLabels (frameAtlas.data(), frameAtlasWidth, frameAtlasHeight);

    // A software renderer shows its last picture again until the picture has moved (see
    // CubePictureRule); a GPU draws every frame.
    const float s = scale > 0.0f ? scale : 1.0f;
    const double now = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    // The order matters: a renderer that keeps no picture skips the rule, and when
    // showKeptPicture() finds none at this size the frame falls through to a full draw.
    if (renderer->keepsPicture() && ! pictureRule.needsNewPicture (frameInputs, width, height, frameAtlasVersion, now, s)
        && renderer->showKeptPicture (width, height))
        return;

    // The list is in points: 1240 pixels at scale 2 make a width of 620.
    buildCubeDrawList (frameInputs, (float) width / s, (float) height / s, drawList);
    renderer->draw (drawList, frameInputs.palette.background, width, height, s);
    picturesDrawn.fetch_add (1, std::memory_order_relaxed);
    // Reached only after a real draw, so the rule compares later frames with the picture actually
    // kept, not with a repeat of it.
    pictureRule.pictureDrawn (frameInputs, width, height, frameAtlasVersion, now, s);
}
} // namespace lumenoid
