// QuillonHost editor: opens and closes the plug-in's editor in a real window again and again while
// audio runs on a processing thread, checking the editor's size at the stored scale and, from a
// screenshot of the window, that it painted its panel. Run it with a temporary HOME (the plug-in
// keeps its scale and presets there) under an X display; scripts/editor-host-check does both and
// also fails on the framework's leak and assertion reports.

#include "tests/host/HostCommands.h"
#include "tests/host/PluginLoading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kDesignWidth = 1250;
constexpr int kDesignHeight = 1102;

int failures = 0;

void fail (const juce::String& what)
{
    ++failures;
    std::cout << "FAIL " << what << std::endl;
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The scale the plug-in will open at: what its settings file holds, else its default.
juce::Point<int> expectedEditorSize()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quillon";
    options.filenameSuffix = "settings";
    juce::PropertiesFile settings (options);
    const double ratio = settings.getDoubleValue ("sizeRatio", 0.55);
    return { static_cast<int> (ratio * kDesignWidth), static_cast<int> (kDesignHeight * ratio) };
}

// What the screen shows inside a rectangle, through the X server (the plug-in paints into a window
// of its own, embedded in ours).
juce::Image grabScreen (juce::Rectangle<int> area, const juce::File& folder, int opening)
{
    const auto file = folder.getChildFile ("editor-in-host-" + juce::String (opening) + ".png");
    juce::ChildProcess grab;
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                          + juce::String (area.getX()) + "+" + juce::String (area.getY());
    if (! grab.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage",
                                          file.getFullPathName() }))
        return {};
    grab.waitForProcessToFinish (10000);
    return juce::ImageFileFormat::loadFrom (file);
}

// The panel is a dark, textured picture: neither one flat colour nor black.
bool looksLikeThePanel (const juce::Image& image)
{
    if (image.isNull())
        return false;
    double sum = 0.0, sumOfSquares = 0.0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
        {
            const double brightness = image.getPixelAt (x, y).getBrightness();
            sum += brightness;
            sumOfSquares += brightness * brightness;
            ++count;
        }
    const double mean = sum / count;
    const double deviation = std::sqrt (std::max (0.0, sumOfSquares / count - mean * mean));
    return mean > 0.05 && deviation > 0.03;
}

class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editorToShow) : editor (editorToShow)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (100, 100, editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        toFront (false);
    }

    ~HostWindow() override
    {
        removeChildComponent (&editor);
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

private:
    juce::AudioProcessorEditor& editor;
};

struct Options
{
    juce::File plugin = HostCommands::builtVst3();
    int openings = 20;
    juce::File screenshots = juce::File::getCurrentWorkingDirectory();
};

bool parse (const juce::StringArray& arguments, Options& options)
{
    for (int i = 0; i + 1 < arguments.size(); i += 2)
    {
        const auto& name = arguments[i];
        const auto& value = arguments[i + 1];
        if (name == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--openings")
            options.openings = juce::jmax (1, value.getIntValue());
        else if (name == "--screenshots")
            options.screenshots = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return false;
    }
    return arguments.size() % 2 == 0;
}

int run (const Options& options)
{
    const int openings = options.openings;
    juce::String error;
    auto plugin = loadVst3Plugin (options.plugin, kSampleRate, kBlockSize, error);
    if (plugin == nullptr)
    {
        fail ("could not load " + options.plugin.getFullPathName() + ": " + error);
        return 1;
    }
    plugin->enableAllBuses();
    plugin->prepareToPlay (kSampleRate, kBlockSize);

    // Audio all the while, on a thread of its own, as a host's audio callback.
    std::atomic<bool> stopAudio { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                         kBlockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! stopAudio)
        {
            for (int sample = 0; sample < kBlockSize; ++sample, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / kSampleRate)
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, sample, 0.5f * static_cast<float> (std::sin (phase)));
            plugin->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (static_cast<int> (1.0e6 * kBlockSize / kSampleRate / 4)));
        }
    });

    const auto& screenshots = options.screenshots;
    screenshots.createDirectory();
    for (int opening = 1; opening <= openings; ++opening)
    {
        const auto expected = expectedEditorSize();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            fail ("opening " + juce::String (opening) + ": the plug-in gave no editor");
            break;
        }
        {
            HostWindow window (*editor);
            pump (opening == 1 || opening == openings ? 1500 : 300);

            const juce::Point<int> size { editor->getWidth(), editor->getHeight() };
            if (size != expected)
                fail ("opening " + juce::String (opening) + ": editor is " + size.toString() + ", expected "
                      + expected.toString());

            if (opening == 1 || opening == openings)
            {
                const auto picture = grabScreen (editor->getScreenBounds(), screenshots, opening);
                if (! looksLikeThePanel (picture))
                    fail ("opening " + juce::String (opening) + ": the window does not show the panel");
                std::cout << "screenshot: " << screenshots.getChildFile ("editor-in-host-" + juce::String (opening) + ".png").getFullPathName() << std::endl;
            }
        }
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pump (50);
    }

    const int blocksBefore = blocks;
    pump (200);
    if (blocks == blocksBefore)
        fail ("the audio thread stopped");

    stopAudio = true;
    audio.join();
    plugin->releaseResources();
    plugin.reset();
    std::cout << openings << " openings, " << blocks << " blocks processed, " << failures << " failures" << std::endl;
    return failures == 0 ? 0 : 1;
}
} // namespace

int HostCommands::editor (const juce::StringArray& arguments)
{
    Options options;
    if (! parse (arguments, options))
    {
        std::cerr << "usage: QuillonHost editor [--plugin PATH] [--openings N] [--screenshots DIR]" << std::endl;
        return 2;
    }
    return run (options);
}
