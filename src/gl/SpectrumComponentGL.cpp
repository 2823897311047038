#include "gl/SpectrumComponentGL.h"

namespace trisep
{

SpectrumComponentGL::SpectrumComponentGL()
{
    // Everything on screen is drawn with NanoVG; JUCE's component layer would only add a
    // transparent texture pass per frame.
    context.setComponentPaintingEnabled (false);
}

SpectrumComponentGL::~SpectrumComponentGL()
{
    detachContext();
}

void SpectrumComponentGL::setView (SpectrumViewNVG* newView) noexcept
{
    view.store (newView);
    // Before the first layout the view keeps its own size.
    if (newView != nullptr && !getLocalBounds().isEmpty())
        newView->setViewSize (getWidth(), getHeight());
}

void SpectrumComponentGL::resized()
{
    OpenGLNanoVGComponent::resized();
    if (auto* v = view.load())
        v->setViewSize (getWidth(), getHeight());
}

void SpectrumComponentGL::renderNanoVG()
{
    if (auto* v = view.load())
        v->draw (vg);
}

} // namespace trisep
