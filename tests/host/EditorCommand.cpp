// QuillonHost editor: opens and closes the plug-in's editor in a real window again and again while
// audio runs on a processing thread, checking the editor's size at the stored scale and, from a
// screenshot of the window, that it painted its panel. Run it with a temporary HOME (the plug-in
// keeps its scale and presets there) under an X display; scripts/editor-host-check does both and
// also fails on the framework's leak and assertion reports. Each step waits for what the next one
// needs (the window framed and at rest, the panel painted, the window gone, audio processed) and
// never for a fixed time, so a slow machine or window manager only makes a run longer.

#include "tests/host/HostCommands.h"
#include "tests/host/PluginLoading.h"
#include "tests/editor/NativeWindowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kDesignWidth = 1250;
constexpr int kDesignHeight = 1102;
// The longest a wait for the window manager, the plug-in or the audio thread may take: waits end
// as soon as their condition holds, so this only bounds how long a broken build keeps a run going.
constexpr double kPatienceMs = 30000.0;

int failures = 0;

void fail (const juce::String& what)
{
    ++failures;
    std::cout << "FAIL " << what << std::endl;
}

// Runs the message loop until the condition holds, checking it between short slices of it; false
// when it has not held within kPatienceMs.
bool dispatchUntil (const std::function<bool()>& condition)
{
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + kPatienceMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUp)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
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

    // Whether the window is where it will stay, judged over consecutive calls: the server shows it,
    // the window manager has framed it, the server has it where the framework believes it is (a
    // move or resize still waiting for the window manager shows as a difference, and so does an
    // event the framework has not read yet), and the previous call found it at the same place.
    bool isAtRest()
    {
        auto* peer = getPeer();
        const auto state = peer != nullptr ? quillon::test::queryNativeWindow (*peer) : std::nullopt;
        const bool placed = state.has_value() && state->managed && quillon::test::isWhereTheFrameworkBelieves (*state, *peer);
        const bool unchanged = placed && restingBounds == state->screenBounds;
        restingBounds = placed ? std::optional<juce::Rectangle<int>> (state->screenBounds) : std::nullopt;
        if (placed)
            topLevel = state->topLevel;
        return unchanged;
    }

    // The window the server shows it in (the window manager's frame), as last found by isAtRest().
    unsigned long getTopLevelWindow() const { return topLevel; }

private:
    juce::AudioProcessorEditor& editor;
    std::optional<juce::Rectangle<int>> restingBounds;
    unsigned long topLevel = 0;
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
        unsigned long shownIn = 0;
        bool cameToRest = false;
        {
            HostWindow window (*editor);
            // Also what lets the window close safely: a window closed before the window manager
            // took it in can leave the window manager placing a window that is gone.
            cameToRest = dispatchUntil ([&] { return window.isAtRest(); });
            shownIn = window.getTopLevelWindow();
            if (! cameToRest)
                fail ("opening " + juce::String (opening) + ": the window did not come to rest in the window manager's frame");

            const juce::Point<int> size { editor->getWidth(), editor->getHeight() };
            if (size != expected)
                fail ("opening " + juce::String (opening) + ": editor is " + size.toString() + ", expected "
                      + expected.toString());

            if (cameToRest && (opening == 1 || opening == openings))
            {
                // The plug-in paints on its own time: look until the panel shows.
                juce::Image picture;
                dispatchUntil ([&] { return looksLikeThePanel (picture = grabScreen (editor->getScreenBounds(), screenshots, opening)); });
                if (! looksLikeThePanel (picture))
                    fail ("opening " + juce::String (opening) + ": the window does not show the panel");
                std::cout << "screenshot: " << screenshots.getChildFile ("editor-in-host-" + juce::String (opening) + ".png").getFullPathName() << std::endl;
            }
        }
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        if (! dispatchUntil ([&] { return ! quillon::test::topLevelWindowExists (shownIn); }))
            fail ("opening " + juce::String (opening) + ": the closed window's frame stayed on the screen");
        if (! cameToRest)
            break; // the rest would each wait as long again
    }

    const int blocksBefore = blocks;
    if (! dispatchUntil ([&] { return blocks != blocksBefore; }))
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
