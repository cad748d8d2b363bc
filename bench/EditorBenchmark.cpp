// Cost of the editor window. A plain timing program:
//
//   EditorBenchmark [repaints per scale, default 200] [seconds of the open window, default 10]
//
// 1. A full repaint of the window (background, every control, displays) at scale 1.0 (1250 x 1102)
//    and 0.55 (687 x 606), with the framework's software renderer into an image, as the Linux window
//    paints. Median and 90th percentile of the repaints, after a few unmeasured ones (the first
//    paint decodes nothing: the images come through the image cache when the window is made).
//    Then one tick of the displays at both scales: the repaint of the VU display's and the meters'
//    areas that their 30 Hz timers ask for, clipped to those areas as the window clips it.
//    Both again on a display of scale 2: into an image of twice the size in each direction, through
//    a context that maps the window's coordinates to those pixels as the window's does there (each
//    line prints the physical pixel scale the context reports).
// 2. The message thread's CPU time per second of wall time with an empty window of the same size
//    open (the framework's floor), then while the editor's window is open on the desktop
//    at scale 0.55 and a processing thread feeds the processor a tone in real time, so the VU display
//    and the meters animate (30 and 60 Hz timers). CPU time of the main thread, which runs the
//    message loop, the timers and the painting; the X server's own time is not in it. The loop
//    is the blocking one an application runs (runDispatchLoop), not the framework's timed loop
//    (runDispatchLoopUntil), which polls and sleeps 1 ms at a time when idle: about a thousand
//    wake-ups a second that would be billed to the window.
//
// Needs an X display for part 2 (scripts/start-display). Runs with a HOME of its own, so the
// processor's preset folder and the editor's settings file land in a temporary folder.

#include "editor/window/EditorLayout.h"
#include "editor/window/GuipluginAudioProcessorEditor.h"
#include "engine/processor/GuipluginAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own step of runDispatchLoop on Linux: waits for the next event and handles it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop as an application does, blocking between events, for the given time.
void runMessageLoopFor (double seconds)
{
    bool finished = false;
    juce::Timer::callAfterDelay (static_cast<int> (seconds * 1000.0), [&finished] { finished = true; });
    while (! finished)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

// Runs the message loop for the given time and prints the message thread's CPU time per second.
void measureMessageThread (const char* what, double seconds)
{
    const double cpuStart = threadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    runMessageLoopFor (seconds);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    std::printf ("%s: message thread %.1f ms CPU per second (%.2f %% of one core) over %.1f s\n", what,
                 1000.0 * cpu / wall, 100.0 * cpu / wall, wall);
}

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    const auto index = static_cast<size_t> (fraction * static_cast<double> (values.size() - 1) + 0.5);
    return values[index];
}

// Times paintOnce, after a few unmeasured runs; microseconds per run.
template <typename PaintOnce>
std::vector<double> timeRepaints (int repaints, PaintOnce&& paintOnce)
{
    std::vector<double> microseconds;
    for (int i = -5; i < repaints; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        paintOnce();
        const auto end = std::chrono::steady_clock::now();
        if (i >= 0)
            microseconds.push_back (std::chrono::duration<double, std::micro> (end - start).count());
    }
    return microseconds;
}

// The window's area in the physical pixels of a display of that scale.
juce::Rectangle<int> physicalArea (juce::Rectangle<int> area, float displayScale)
{
    return (area.toFloat() * displayScale).getSmallestIntegerContainer();
}

// Paints the window into an image of physical pixels as its window paints on a display of that
// scale, clipped to the given areas of the image; returns the physical pixel scale the context
// reported.
float paintWindow (quillon::ui::GuipluginAudioProcessorEditor& editor, juce::Image& image,
                   const juce::RectangleList<int>& physicalClip, float displayScale)
{
    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, physicalClip);
    context.addTransform (juce::AffineTransform::scale (displayScale));
    const auto reportedScale = context.getPhysicalPixelScaleFactor();
    juce::Graphics g (context);
    editor.paintEntireComponent (g, true);
    return reportedScale;
}

void measureRepaint (quillon::ui::GuipluginAudioProcessorEditor& editor, int width, float displayScale, int repaints)
{
    editor.setSize (width, width * 1102 / 1250);
    const auto pixels = physicalArea (editor.getLocalBounds(), displayScale);
    juce::Image image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
    float reportedScale = 0.0f;
    const auto microseconds = timeRepaints (repaints,
                                            [&] { reportedScale = paintWindow (editor, image, pixels, displayScale); });
    std::printf ("full repaint, %4d x %4d (scale %.2f), display scale %.0f (context %.2f): median %.2f ms, p90 %.2f ms, "
                 "min %.2f ms (%d repaints)\n",
                 editor.getWidth(), editor.getHeight(), editor.getWidth() / 1250.0, static_cast<double> (displayScale),
                 static_cast<double> (reportedScale), percentile (microseconds, 0.5) / 1000.0,
                 percentile (microseconds, 0.9) / 1000.0, percentile (microseconds, 0.0) / 1000.0, repaints);
}

// What one tick of the displays costs: the framework gathers their 30 Hz repaints into one pass
// over the VU display's and the two meters' areas, clipped to those areas in physical pixels.
void measureDisplayTick (quillon::ui::GuipluginAudioProcessorEditor& editor, int width, float displayScale, int repaints)
{
    namespace layout = quillon::ui::layout;
    editor.setSize (width, width * 1102 / 1250);
    const auto scale = static_cast<float> (width) / 1250.0f;
    juce::RectangleList<int> areas;
    for (const auto& display : { layout::vuDisplay, layout::firstMeter, layout::secondMeter })
        areas.add (physicalArea (juce::Rectangle<int> (display.x, display.y, display.width, display.height)
                                     .toFloat()
                                     .transformedBy (juce::AffineTransform::scale (scale))
                                     .getSmallestIntegerContainer(),
                                 displayScale));
    const auto pixels = physicalArea (editor.getLocalBounds(), displayScale);
    juce::Image image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true, juce::SoftwareImageType());
    float reportedScale = 0.0f;
    const auto microseconds = timeRepaints (repaints,
                                            [&] { reportedScale = paintWindow (editor, image, areas, displayScale); });
    std::printf ("display tick, %4d x %4d (scale %.2f), display scale %.0f (context %.2f): median %.0f us, p90 %.0f us "
                 "(%d repaints)\n",
                 editor.getWidth(), editor.getHeight(), editor.getWidth() / 1250.0, static_cast<double> (displayScale),
                 static_cast<double> (reportedScale), percentile (microseconds, 0.5), percentile (microseconds, 0.9),
                 repaints);
}

// The floor: an empty window of the same size, so the framework's own cost of an open window (its
// repaint clock, the X connection) stands beside the editor's.
void measureEmptyWindow (double seconds)
{
    struct Empty : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } window;
    window.setOpaque (true);
    window.setBounds (100, 100, 687, 606);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    runMessageLoopFor (1.0);
    measureMessageThread ("empty window 687 x 606 (baseline)", seconds);
    window.removeFromDesktop();
}

void measureOpenWindow (GuipluginAudioProcessor& processor, quillon::ui::GuipluginAudioProcessorEditor& editor,
                        double seconds)
{
    editor.setSize (687, 606);
    editor.setTopLeftPosition (100, 100);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    runMessageLoopFor (1.0);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> stop { false };
    const auto feedAudio = [&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto next = std::chrono::steady_clock::now();
        const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        int block = 0;
        while (! stop)
        {
            // A tone that swells and fades over two seconds, so the needle and the meters move.
            const float level = 0.05f + 0.6f * static_cast<float> (0.5 + 0.5 * std::sin (block++ * blockSize / sampleRate * juce::MathConstants<double>::pi));
            for (int sample = 0; sample < blockSize; ++sample, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, sample, level * static_cast<float> (std::sin (phase)));
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (next);
        }
    };

    // First the window with the processor prepared but silent: the meters at rest, every timer
    // still running. Then with the tone.
    processor.vuValue = 0.0f;
    processor.peakLevel1 = processor.peakLevel2 = processor.rmsLevel1 = processor.rmsLevel2 = 0.0f;
    runMessageLoopFor (0.3);
    measureMessageThread ("open window 687 x 606, no audio", seconds);

    std::thread audio (feedAudio);
    runMessageLoopFor (0.5);
    measureMessageThread ("open window 687 x 606, meters animating", seconds);

    stop = true;
    audio.join();
    processor.releaseResources();
    editor.removeFromDesktop();
}
} // namespace

int main (int argc, char** argv)
{
    const int repaints = argc > 1 ? std::max (10, std::atoi (argv[1])) : 200;
    const double seconds = argc > 2 ? std::max (1.0, std::atof (argv[2])) : 10.0;

    std::string home = "/tmp/quillon-editor-bench-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);

    {
        juce::ScopedJuceInitialiser_GUI framework;
        GuipluginAudioProcessor processor;
        // Lit meters and a needle off its rest: the picture a user sees while audio plays.
        processor.vuValue = 0.5f;
        processor.peakLevel1 = processor.peakLevel2 = 0.5f;
        processor.rmsLevel1 = processor.rmsLevel2 = 0.3f;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            auto& window = dynamic_cast<quillon::ui::GuipluginAudioProcessorEditor&> (*editor);
            for (const float displayScale : { 1.0f, 2.0f })
            {
                measureRepaint (window, 1250, displayScale, repaints);
                measureRepaint (window, 687, displayScale, repaints);
                measureDisplayTick (window, 1250, displayScale, repaints * 10);
                measureDisplayTick (window, 687, displayScale, repaints * 10);
            }
            if (std::getenv ("DISPLAY") != nullptr)
            {
                measureEmptyWindow (seconds);
                measureOpenWindow (processor, window, seconds);
            }
            else
                std::printf ("open window: skipped, no X display (run . scripts/start-display first)\n");
            processor.editorBeingDeleted (editor.get());
        }
    }
    juce::File (home).deleteRecursively();
    return 0;
}
