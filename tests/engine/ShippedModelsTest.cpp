/*
 * Loads every compressor model embedded in the build, looked up by slot name, and measures its
 * settled response to a 1 kHz sine. From the last tenth of a second it takes the gain in dB and
 * the correlation with the input. The tests then require unity gain with inverted polarity at low
 * level, gain falling as level rises, and matching static curves across rate families of one
 * setting. When no model is embedded, the fixture skips every test.
 */
#include "BinaryData.h"
#include "LstmModel.h"
#include "ModelBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// What the shipped compressor models must do, measured on every model file the build embeds.
// Comparisons between two files run for every pair that is present.
namespace
{
constexpr int kShippedModels = 60;
constexpr float kProbeHz = 1000.0f;
constexpr float kTwoPi = 6.28318530718f;

// The rate family comes from the last two characters: a name ending in "44" runs at 44100, one
// ending in "48" at 48000, and any other name at 96000.
double familyRate (const std::string& name)
{
    if (name.size() >= 2 && name.compare (name.size() - 2, 2, "44") == 0)
        return 44100.0;
    if (name.size() >= 2 && name.compare (name.size() - 2, 2, "48") == 0)
        return 48000.0;
    return 96000.0;
}

std::map<std::string, std::string> embeddedModels()
{
    std::map<std::string, std::string> models;
    for (int slot = 0; slot < kShippedModels; ++slot)
    {
        const auto name = ModelBankLayout::modelNameForSlot (slot).toStdString();
        int size = 0;
        // Names with no embedded resource are left out, so the map holds only models present in
        // this build, sorted by name.
        if (const char* data = BinaryData::getNamedResource ((name + "_json").c_str(), size))
            models[name] = std::string (data, static_cast<size_t> (size));
    }
    return models;
}

struct Steady
{
    float gainDb;      // output RMS over input RMS, once settled
    float correlation; // of output with input: -1 is a clean inverted copy
};

// A 1 kHz sine at the given level from silence: the level never falls, so only the attack has to
// settle before the last tenth of a second is measured.
Steady steadyResponse (const std::string& json, double rate, float levelDb)
{
    LstmModel model;
    EXPECT_TRUE (model.loadFromJson (json));
    // Converts an RMS level in dB to a sine peak. For example, -40 dB gives an RMS of 0.01 and a
    // peak of about 0.01414.
    const float amplitude = std::pow (10.0f, levelDb / 20.0f) * std::sqrt (2.0f);
    const int length = static_cast<int> (0.5 * rate);
    // At 44100 Hz this is 22050 samples, with measurement from sample 17640.
    const int measureFrom = length - static_cast<int> (0.1 * rate);

    std::vector<float> input (static_cast<size_t> (length)), output (input.size());
    for (int i = 0; i < length; ++i)
        input[static_cast<size_t> (i)] = amplitude * std::sin (kTwoPi * kProbeHz * static_cast<float> (i / rate));
    model.process (input.data(), output.data(), length);

    double in2 = 0.0, out2 = 0.0, cross = 0.0;
    for (int i = measureFrom; i < length; ++i)
    {
        const double x = input[static_cast<size_t> (i)], y = output[static_cast<size_t> (i)];
        in2 += x * x;
        out2 += y * y;
        cross += x * y;
    }
    // Gain uses 10 log10 because the sums are energies. Correlation is the cross sum normalised by
    // both energies, so a clean inverted copy gives -1.
    return { static_cast<float> (10.0 * std::log10 (out2 / in2)), static_cast<float> (cross / std::sqrt (in2 * out2)) };
}

class ShippedModelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        models = embeddedModels();
        if (models.empty())
            GTEST_SKIP() << "no compressor model is embedded in this build";
    }

    std::map<std::string, std::string> models;
};
} // namespace

TEST_F (ShippedModelsTest, QuietSignalsPassAtUnityGainWithInvertedPolarity)
{
    for (const auto& [name, json] : models)
    {
        SCOPED_TRACE (name);
        const auto quiet = steadyResponse (json, familyRate (name), -40.0f);
        // Quiet input must come out within 1 dB of the input level and nearly perfectly inverted.
        EXPECT_NEAR (quiet.gainDb, 0.0f, 1.0f);
        EXPECT_LT (quiet.correlation, -0.99f);
    }
}

TEST_F (ShippedModelsTest, AboveThresholdTheGainFallsWithLevel)
{
    for (const auto& [name, json] : models)
    {
        SCOPED_TRACE (name);
        const double rate = familyRate (name);
        float previousGainDb = steadyResponse (json, rate, -24.0f).gainDb;
        for (const float levelDb : { -12.0f, -6.0f, 0.0f })
        {
            const float gainDb = steadyResponse (json, rate, levelDb).gainDb;
            // Each step up (-24, -12, -6, then 0 dBFS) must lower the gain by more than 0.5 dB
            // from the level before.
            EXPECT_LT (gainDb, previousGainDb - 0.5f) << "at " << levelDb << " dBFS";
            previousGainDb = gainDb;
        }
    }
}

TEST_F (ShippedModelsTest, RateFamiliesOfOneSettingAgreeOnTheirStaticCurve)
{
    int pairs = 0;
    for (const auto& [name, json] : models)
    {
        // Only 44 kHz models start a pair, so each pair is compared once.
        if (familyRate (name) != 44100.0)
            continue;
        // Drops the two-digit suffix, so "S_R3_C_44" gives "S_R3_C_", to which "48" or "96" is
        // added.
        const auto setting = name.substr (0, name.size() - 2);
        for (const char* family : { "48", "96" })
        {
            const auto other = models.find (setting + family);
            if (other == models.end())
                continue;
            ++pairs;
            SCOPED_TRACE (name + " / " + other->first);
            // Six levels are compared: -40, -32, -24, -16, -8 and 0 dBFS.
            for (float levelDb = -40.0f; levelDb <= 0.0f; levelDb += 8.0f)
                EXPECT_NEAR (steadyResponse (json, 44100.0, levelDb).gainDb,
                             steadyResponse (other->second, familyRate (other->first), levelDb).gainDb, 1.0f)
                    << "at " << levelDb << " dBFS";
        }
    }
    // The skip runs after the loop, so it only marks the test skipped when no pair existed to
    // compare.
    if (pairs == 0)
        GTEST_SKIP() << "no setting is embedded in more than one rate family yet";
}
