#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// Components, timers and asynchronous calls need JUCE's message manager in the test process.
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment =
    ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment());
} // namespace
