#include "BitmapCheckBoxAttachment.h"

#include <cmath>

namespace trisep
{

BitmapCheckBoxAttachment::BitmapCheckBoxAttachment (juce::AudioProcessorValueTreeState& s,
                                                    const juce::String& id, BitmapCheckBox& b)
    : state (s), parameterID (id), box (b), parameter (s.getParameter (id))
{
    state.addParameterListener (parameterID, this);

    if (parameter != nullptr)
        showValue (parameter->getValue());

    // No change gesture around the click: a toggle is a complete change in one step.
    box.onStateChange = [&s, id] (bool on)
    {
        if (auto* p = s.getParameter (id))
            p->setValueNotifyingHost (on ? 1.0f : 0.0f);
    };
}

BitmapCheckBoxAttachment::~BitmapCheckBoxAttachment()
{
    state.removeParameterListener (parameterID, this);
}

void BitmapCheckBoxAttachment::parameterChanged (const juce::String& id, float newValue)
{
    if (id != parameterID)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        showValue (newValue);
        return;
    }

    // Audio thread: no repaint, lock or allocation here. The flag only says "look again"; the
    // message thread then reads the parameter's latest value, so no stale state can win.
    changePending.store (true, std::memory_order_release);
}

void BitmapCheckBoxAttachment::applyPendingChange()
{
    if (!changePending.exchange (false, std::memory_order_acq_rel))
        return;
    if (parameter != nullptr)
        showValue (parameter->getValue());
}

void BitmapCheckBoxAttachment::showValue (float value)
{
    // A host may send NaN; like the signal path, the box keeps its last state then.
    if (std::isnan (value))
        return;
    const bool on = value > 0.5f;
    if (on != box.getState())
        box.setState (on);
}

} // namespace trisep
