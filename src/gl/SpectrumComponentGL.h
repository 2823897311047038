#pragma once

#include "gl/OpenGLNanoVGComponent.h"
#include "gl/SpectrumViewNVG.h"

#include <atomic>

namespace trisep
{

// The spectrum display placed in the editor: an OpenGL NanoVG component drawing one view.
// Message thread for construction, layout and setView; OpenGL thread for drawing.
class SpectrumComponentGL : public OpenGLNanoVGComponent
{
public:
    SpectrumComponentGL();
    // Stops the OpenGL thread before anything of this object is torn down.
    ~SpectrumComponentGL() override;

    // Message thread: the view to draw (not owned; it must outlive this component or be reset
    // to null first). Null draws nothing but the black background.
    void setView (SpectrumViewNVG* newView) noexcept;

    // The view being drawn, or null.
    SpectrumViewNVG* getView() const noexcept { return view.load(); }

    // Message thread: gives the view this component's size.
    void resized() override;

    // OpenGL thread: draws the view.
    void renderNanoVG() override;

private:
    std::atomic<SpectrumViewNVG*> view{nullptr};
};

} // namespace trisep
