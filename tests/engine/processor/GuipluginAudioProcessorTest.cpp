/*
 * Tests how the processor presents itself to a host, which bus layouts it takes, and how its state
 * is saved and restored. Small helpers build a layout, push every parameter to the far end of its
 * normalised range, snapshot normalised values in parameter order, and capture the saved blob. The
 * restore tests feed in a blob from another processor, bytes that are not a tree, a tree of
 * another type, and trees with one damaged entry. They check normalised values, the raw values the
 * audio thread reads, and the tree's type, properties and child count. The last test checks
 * taperCurve against worked polynomial values limited to [0, 1].
 */
#include "engine/presets/PresetBox.h"
#include "engine/processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// A disabled set adds no input bus, so the layout has an output bus only; the cases built this way
// expect rejection.
juce::AudioProcessor::BusesLayout makeLayout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    if (! in.isDisabled())
        layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Moves every parameter away from its default, to a value its interval allows.
void setEveryParameterAwayFromDefault (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto current = parameter->getValue();
        // A normalised value above 0.5 goes to 0 and any other to 1, so each parameter moves at
        // least half its range and lands on an end of its interval.
        const auto target = current > 0.5f ? 0.0f : 1.0f;
        parameter->setValueNotifyingHost (target);
    }
}

// Values come in getParameters order, so vectors from two processors compare parameter by
// parameter.
std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (GuipluginAudioProcessorTest, DescribesItselfAsAStereoEffectWithOneProgram)
{
    GuipluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillon");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    // There is one program: asking for program 5 still leaves index 0 current, and every index, in
    // range or not, has an empty name.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (7), "");
    EXPECT_NE (processor.getValueTreeState(), nullptr);
    EXPECT_NE (processor.getPresetManager(), nullptr);
}

TEST (GuipluginAudioProcessorTest, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    GuipluginAudioProcessor processor;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::mono(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        // Each case builds its layout through makeLayout, so the disabled-input rows test a layout
        // without any input bus.
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.supported);
    }
}

TEST (GuipluginAudioProcessorTest, StateRoundTripsEveryParameterAndBothPresetProperties)
{
    GuipluginAudioProcessor source;
    setEveryParameterAwayFromDefault (source);
    auto& manager = *source.getPresetManager();
    // Both preset properties are set on the manager's tree, and the restored tree must carry them
    // under the names checked below.
    manager.state.state.setProperty (manager.PRESET_SELECTED_ID, "Vocal Glue", nullptr);
    manager.state.state.setProperty (manager.PRESET_MODIFIED_ID, true, nullptr);

    // Written at once, before the state's timer could copy the parameter changes into its tree.
    const auto blob = stateOf (source);

    GuipluginAudioProcessor restored;
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // Normalised values of the restored processor must equal the source's after one save and
    // restore.
    EXPECT_EQ (parameterValues (restored), parameterValues (source));
    const auto tree = restored.getValueTreeState()->state;
    EXPECT_EQ (tree.getType().toString(), "QUILLON");
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Vocal Glue");
    EXPECT_TRUE (static_cast<bool> (tree.getProperty ("Preset_Has_Been_Modified")));

    // The audio thread's view follows the restored state too.
    EXPECT_FLOAT_EQ (restored.getValueTreeState()->getRawParameterValue ("powerButton")->load(), 0.0f);
    EXPECT_FLOAT_EQ (restored.getValueTreeState()->getRawParameterValue ("drymixKnob")->load(), 0.0f);
}

TEST (GuipluginAudioProcessorTest, BlobIsTheSerialisedParameterTreeAndNothingElse)
{
    GuipluginAudioProcessor processor;
    const auto blob = stateOf (processor);
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "QUILLON");
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Default");
    // The default tree has 33 children; the restore tests below expect the same count after every
    // restore.
    EXPECT_EQ (tree.getNumChildren(), 33);

    juce::MemoryOutputStream rewritten;
    tree.writeToStream (rewritten);
    // Writing the parsed tree again gives the same bytes, so the blob holds only the tree's stream
    // form and nothing after it.
    EXPECT_EQ (rewritten.getMemoryBlock(), blob);
}

TEST (GuipluginAudioProcessorTest, DataThatIsNoTreeLeavesTheStateUnchanged)
{
    GuipluginAudioProcessor processor;
    setEveryParameterAwayFromDefault (processor);
    const auto before = parameterValues (processor);
    const auto blobBefore = stateOf (processor);

    // The four inputs are a null pointer, a pointer with size zero, bytes that do not parse as a
    // tree, and a negative size.
    const char garbage[] = "\x07\x13this is not a value tree at all";
    std::vector<std::pair<const void*, int>> inputs = {
        { nullptr, 0 },
        { garbage, 0 },
        { garbage, static_cast<int> (sizeof (garbage)) },
        { garbage, -5 },
    };
    for (const auto& [data, size] : inputs)
    {
        processor.setStateInformation (data, size);
        EXPECT_EQ (parameterValues (processor), before);
        // Comparing the whole blob as well shows the tree and its preset properties are unchanged,
        // not just the parameters.
        EXPECT_EQ (stateOf (processor), blobBefore);
    }
}

TEST (GuipluginAudioProcessorTest, TreeOfAnotherTypeReplacesTheStateAndMissingParametersKeepTheirValues)
{
    GuipluginAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    // hpKnob is set to 80 in real units through convertTo0to1; the foreign tree has no entry for
    // it, so it must keep 80.
    state.getParameter ("hpKnob")->setValueNotifyingHost (state.getParameter ("hpKnob")->convertTo0to1 (80.0f));

    juce::ValueTree foreign ("SOMETHING_ELSE");
    juce::ValueTree drive ("PARAM");
    drive.setProperty ("id", "driveKnob", nullptr);
    drive.setProperty ("value", 0.75f, nullptr);
    foreign.appendChild (drive, nullptr);

    juce::MemoryOutputStream stream;
    foreign.writeToStream (stream);
    processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));

    EXPECT_EQ (state.state.getType().toString(), "SOMETHING_ELSE");
    EXPECT_NEAR (state.getRawParameterValue ("driveKnob")->load(), 0.75f, 1e-6f);
    EXPECT_NEAR (state.getRawParameterValue ("hpKnob")->load(), 80.0f, 1e-4f);
    EXPECT_TRUE (state.state.getChildWithProperty ("id", "hpKnob").isValid());
    // The tree takes the foreign type, yet an entry for hpKnob is present again and the count
    // returns to 33.
    EXPECT_EQ (state.state.getNumChildren(), 33);
}

TEST (GuipluginAudioProcessorTest, EntryWithoutAUsableNumberKeepsItsParameterWhileTheRestLoad)
{
    GuipluginAudioProcessor processor;
    auto& state = *processor.getValueTreeState();
    auto* drive = state.getParameter ("driveKnob");
    auto* highPass = state.getParameter ("hpKnob");
    constexpr float driveBefore = 0.5f;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // Each case damages the drive entry of an otherwise good state, as a damaged file or another
    // writer might. The value-tree state on its own resets the parameter to its default when the
    // value is missing and takes NaN straight into the audio thread.
    struct Damage
    {
        const char* what;
        std::function<void (juce::ValueTree&)> apply;
        float expectedDrive;
    };
    // Builds a damage step that writes the given var as the entry's value, whichever type it
    // holds.
    const auto setValue = [] (juce::var value)
    { return [value] (juce::ValueTree& entry) { entry.setProperty ("value", value, nullptr); }; };
    // Every case but the last expects drive to stay at 0.5; in the last the good 0.9 entry comes
    // first and the appended NaN copy must not override it.
    const std::vector<Damage> damages = {
        { "value missing", [] (juce::ValueTree& entry) { entry.removeProperty ("value", nullptr); }, driveBefore },
        { "NaN", setValue (nan), driveBefore },
        { "infinity", setValue (std::numeric_limits<double>::infinity()), driveBefore },
        { "beyond a float", setValue (1.0e300), driveBefore },
        { "text", setValue ("0.9"), driveBefore },
        { "array", setValue (juce::Array<juce::var> { 0.9 }), driveBefore },
        { "binary", setValue (juce::MemoryBlock (4, true)), driveBefore },
        { "good entry, then a damaged duplicate",
          [] (juce::ValueTree& entry)
          {
              entry.setProperty ("value", 0.9, nullptr);
              auto duplicate = entry.createCopy();
              duplicate.setProperty ("value", nan, nullptr);
              entry.getParent().appendChild (duplicate, nullptr);
          },
          0.9f },
    };

    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        // Drive and high-pass are reset each round, so a value of 90 for hpKnob after the restore
        // shows the good entries loaded even with the drive entry damaged.
        drive->setValueNotifyingHost (drive->convertTo0to1 (driveBefore));
        highPass->setValueNotifyingHost (highPass->convertTo0to1 (20.0f));

        // The damage is applied to a copy, so the live state changes only through
        // setStateInformation.
        auto tree = state.copyState();
        tree.getChildWithProperty ("id", "hpKnob").setProperty ("value", 90.0, nullptr);
        auto driveEntry = tree.getChildWithProperty ("id", "driveKnob");
        damage.apply (driveEntry);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);

        processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));

        EXPECT_NEAR (state.getRawParameterValue ("driveKnob")->load(), damage.expectedDrive, 1e-6f);
        EXPECT_NEAR (state.getRawParameterValue ("hpKnob")->load(), 90.0f, 1e-4f);
        // In the duplicate case this count also shows the appended copy does not stay in the tree.
        EXPECT_EQ (state.state.getNumChildren(), 33) << "one entry per parameter after the restore";
    }
}

TEST (GuipluginAudioProcessorTest, TaperCurveFollowsItsPolynomialWithinZeroToOne)
{
    // Expected values worked out from the polynomial in exact arithmetic; the curve's own values
    // outside [0, 1] are given beside the limited result.
    struct Case
    {
        double x;
        float expected;
        const char* what;
    };
    // Results outside [0, 1] are limited: x = 1.5 gives 0 and x = -1 gives 1, while x = -0.5 gives
    // about 0.81, so the limit acts on the result and not on x.
    const Case cases[] = {
        { 0.0, 0.000265126f, "the curve's offset" },
        { 1.0, 0.999423326f, "just below full scale" },
        { 0.25, 0.1602359094f, "the low quarter" },
        { 0.5, 0.3945760698f, "half way" },
        { 1.5, 0.0f, "the curve gives -0.42" },
        { 2.0, 0.0f, "the curve gives -14.2" },
        { -1.0, 1.0f, "the curve gives 9.44" },
        { -0.5, 0.8108886823f, "inside the limits although x is not" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (GuipluginAudioProcessor::taperCurve (c.x), c.expected, 1e-7f) << "x = " << c.x;
    }
}
