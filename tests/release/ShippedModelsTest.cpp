#include "BinaryData.h"
#include "engine/compressor/ModelBank.h"
#include "engine/lstm/LstmModel.h"
#include "tests/engine/ReferenceLstm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

// What the shipped compressor models must do, measured on every model file the build embeds.
// Comparisons between two files run for every pair of settings that differ in the one field
// compared. Every measurement of every file is made once per run, all files at once on all cores,
// the first time a check asks; the checks then read the table.
namespace
{
constexpr int kShippedModels = 60;
constexpr float kProbeHz = 1000.0f;
constexpr float kTwoPi = 6.28318530718f;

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
        if (const char* data = BinaryData::getNamedResource ((name + "_json").c_str(), size))
            models[name] = std::string (data, static_cast<size_t> (size));
    }
    return models;
}

// The plug-in's DC high-pass follows the networks, so gain and correlation are taken on the output
// without its mean; the offset itself is reported apart.
struct Steady
{
    float gainDb;      // output RMS over input RMS, once settled
    float correlation; // of output with input: -1 is a clean inverted copy
    float offset;      // mean of the output
};

// A 1 kHz sine at the given level from silence: the level never falls, so only the attack has to
// settle before the last tenth of a second is measured.
Steady steadyResponse (const std::string& json, double rate, float levelDb)
{
    LstmModel model;
    model.loadFromJson (json); // checked once per file by the measurement
    const float amplitude = std::pow (10.0f, levelDb / 20.0f) * std::sqrt (2.0f);
    const int length = static_cast<int> (0.5 * rate);
    const int measureFrom = length - static_cast<int> (0.1 * rate);

    std::vector<float> input (static_cast<size_t> (length)), output (input.size());
    for (int i = 0; i < length; ++i)
        input[static_cast<size_t> (i)] = amplitude * std::sin (kTwoPi * kProbeHz * static_cast<float> (i / rate));
    model.process (input.data(), output.data(), length);

    double mean = 0.0;
    for (int i = measureFrom; i < length; ++i)
        mean += output[static_cast<size_t> (i)];
    mean /= static_cast<double> (length - measureFrom);

    double in2 = 0.0, out2 = 0.0, cross = 0.0;
    for (int i = measureFrom; i < length; ++i)
    {
        const double x = input[static_cast<size_t> (i)], y = output[static_cast<size_t> (i)] - mean;
        in2 += x * x;
        out2 += y * y;
        cross += x * y;
    }
    return { static_cast<float> (10.0 * std::log10 (out2 / in2)), static_cast<float> (cross / std::sqrt (in2 * out2)),
             static_cast<float> (mean) };
}

// Gain in dB of a model across a level step of a 1 kHz sine, measured over the trailing probe period.
struct StepResponse
{
    std::vector<float> gainDb;
    int stepAt = 0;
    double rate = 0.0;

    float medianGainDb (double fromSeconds, double toSeconds) const
    {
        std::vector<float> part (gainDb.begin() + static_cast<long> (fromSeconds * rate),
                                 gainDb.begin() + static_cast<long> (toSeconds * rate));
        std::nth_element (part.begin(), part.begin() + static_cast<long> (part.size() / 2), part.end());
        return part[part.size() / 2];
    }

    // Seconds from the step until the gain has covered 1 - 1/e of its way from before to after.
    double timeConstant (float beforeDb, float afterDb) const
    {
        const float target = beforeDb + (1.0f - std::exp (-1.0f)) * (afterDb - beforeDb);
        for (size_t i = static_cast<size_t> (stepAt); i < gainDb.size(); ++i)
            if ((afterDb < beforeDb) ? gainDb[i] <= target : gainDb[i] >= target)
                return static_cast<double> (static_cast<int> (i) - stepAt) / rate;
        return static_cast<double> (gainDb.size()) / rate;
    }
};

StepResponse stepResponse (const std::string& json, double rate, float fromDb, float toDb, double before, double after)
{
    LstmModel model;
    model.loadFromJson (json); // checked once per file by the measurement
    const int stepAt = static_cast<int> (before * rate);
    const int length = stepAt + static_cast<int> (after * rate);
    std::vector<float> input (static_cast<size_t> (length)), output (input.size());
    for (int i = 0; i < length; ++i)
        input[static_cast<size_t> (i)] = std::pow (10.0f, (i < stepAt ? fromDb : toDb) / 20.0f)
                                         * std::sin (kTwoPi * kProbeHz * static_cast<float> (i / rate));
    model.process (input.data(), output.data(), length);

    const int period = static_cast<int> (std::lround (rate / kProbeHz));
    StepResponse response;
    response.stepAt = stepAt;
    response.rate = rate;
    response.gainDb.assign (input.size(), 0.0f);
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double x = input[static_cast<size_t> (i)], y = output[static_cast<size_t> (i)];
        in2 += x * x;
        out2 += y * y;
        if (i >= period)
        {
            const double oldX = input[static_cast<size_t> (i - period)], oldY = output[static_cast<size_t> (i - period)];
            in2 -= oldX * oldX;
            out2 -= oldY * oldY;
        }
        response.gainDb[static_cast<size_t> (i)] =
            static_cast<float> (10.0 * std::log10 (std::max (out2, 1e-30) / std::max (in2, 1e-30)));
    }
    return response;
}

// Attack: a step up from below to well above the threshold.
double attackSeconds (const std::string& json, double rate)
{
    const auto response = stepResponse (json, rate, -30.0f, -6.0f, 0.2, 0.3);
    return response.timeConstant (response.medianGainDb (0.1, 0.2), response.medianGainDb (0.4, 0.5));
}

// Recovery: the step back down after half a second above the threshold.
double recoverySeconds (const std::string& json, double rate)
{
    const auto response = stepResponse (json, rate, -6.0f, -30.0f, 0.5, 3.0);
    return response.timeConstant (response.medianGainDb (0.3, 0.5), response.medianGainDb (3.3, 3.5));
}

// The name of the same model with one field replaced: fields are attack, recovery, mode, family.
std::string withField (const std::string& name, int field, const std::string& value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = name.find ('_', start)) != std::string::npos; start = end + 1)
        parts.push_back (name.substr (start, end - start));
    parts.push_back (name.substr (start));
    parts[static_cast<size_t> (field)] = value;
    return parts[0] + "_" + parts[1] + "_" + parts[2] + "_" + parts[3];
}

// The levels at which the checks read a file's steady response: their union.
constexpr float kSteadyLevelsDb[] = { -40.0f, -32.0f, -24.0f, -16.0f, -12.0f, -8.0f, -6.0f, 0.0f, 6.0f };

// A file's largest difference from its double-precision forward pass, over a loud burst, a release
// and quiet noise.
double forwardPassError (const std::string& json)
{
    constexpr int kLength = 4096;
    std::vector<float> input (kLength);
    unsigned noise = 1;
    for (int i = 0; i < kLength; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float white = static_cast<float> (noise >> 8) / static_cast<float> (1u << 24) * 2.0f - 1.0f;
        const float tone = std::sin (kTwoPi * static_cast<float> (i) / 37.0f);
        input[static_cast<size_t> (i)] = i < 256 ? 0.0f : i < 1536 ? 0.9f * tone : i < 3072 ? 0.03f * tone : 0.2f * white;
    }

    LstmModel model;
    model.loadFromJson (json);
    std::vector<float> output (input.size());
    model.process (input.data(), output.data(), kLength);

    ReferenceLstm reference (nlohmann::json::parse (json));
    double largest = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        largest = std::max (largest, std::abs (reference.step ({ input[i] }) - static_cast<double> (output[i])));
    return largest;
}

// Everything the checks measure of one file, at the rate of its family.
struct Measurement
{
    bool loads = false;
    double forwardPassError = 0.0;
    std::map<float, Steady> steady; // by input level in dBFS, one of kSteadyLevelsDb
    double attackSeconds = 0.0;
    double recoverySeconds = 0.0;

    const Steady& at (float levelDb) const { return steady.at (levelDb); }
};

Measurement measure (const std::string& name, const std::string& json)
{
    Measurement m;
    LstmModel model;
    m.loads = model.loadFromJson (json);
    if (! m.loads)
        return m;

    const double rate = familyRate (name);
    m.forwardPassError = forwardPassError (json);
    for (const float levelDb : kSteadyLevelsDb)
        m.steady[levelDb] = steadyResponse (json, rate, levelDb);
    m.attackSeconds = attackSeconds (json, rate);
    m.recoverySeconds = recoverySeconds (json, rate);
    return m;
}

// The embedded files and their measurements, made on the first call: one file per core at a time.
const std::map<std::string, Measurement>& measurements()
{
    static const std::map<std::string, Measurement> table = []
    {
        const auto models = embeddedModels();
        std::vector<std::pair<std::string, std::string>> files (models.begin(), models.end());
        std::vector<Measurement> results (files.size());
        std::atomic<size_t> next { 0 };
        const auto work = [&]
        {
            for (size_t i; (i = next.fetch_add (1)) < files.size();)
                results[i] = measure (files[i].first, files[i].second);
        };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::max (1u, std::thread::hardware_concurrency()); ++t)
            workers.emplace_back (work);
        for (auto& worker : workers)
            worker.join();

        std::map<std::string, Measurement> byName;
        for (size_t i = 0; i < files.size(); ++i)
            byName[files[i].first] = std::move (results[i]);
        return byName;
    }();
    return table;
}

class ShippedModelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        models = embeddedModels();
        ASSERT_EQ (models.size(), static_cast<size_t> (kShippedModels));
    }

    const Measurement& measured (const std::string& name) const { return measurements().at (name); }

    std::map<std::string, std::string> models;
};
} // namespace

TEST (ShippedModelFiles, EveryOneOfTheSixtyIsEmbedded)
{
    const auto models = embeddedModels();
    for (int slot = 0; slot < kShippedModels; ++slot)
    {
        const auto name = ModelBankLayout::modelNameForSlot (slot).toStdString();
        EXPECT_EQ (models.count (name), 1u) << name << " is not embedded";
    }
}

// The files drive some gates with large weights and hold forget gates within 1e-5 of one, so the
// plug-in's float activations must still follow an exact forward pass: a loud burst, a release and
// quiet noise.
TEST_F (ShippedModelsTest, EachFileRunsAsItsDoublePrecisionForwardPass)
{
    for (const auto& [name, json] : models)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (measured (name).loads);
        EXPECT_LT (measured (name).forwardPassError, 1.0e-4); // measured: 1.3e-5 at most
    }
}

TEST_F (ShippedModelsTest, QuietSignalsPassAtUnityGainWithInvertedPolarity)
{
    for (const auto& [name, json] : models)
    {
        SCOPED_TRACE (name);
        const auto& quiet = measured (name).at (-40.0f);
        EXPECT_NEAR (quiet.gainDb, 0.0f, 1.0f);
        EXPECT_LT (quiet.correlation, -0.99f);
        EXPECT_LT (std::abs (quiet.offset), 0.005f); // under -46 dBFS
    }
}

TEST_F (ShippedModelsTest, AboveThresholdTheGainFallsWithLevel)
{
    for (const auto& [name, json] : models)
    {
        SCOPED_TRACE (name);
        float previousGainDb = measured (name).at (-24.0f).gainDb;
        // +6 dB: the input trim can lift full scale by 12 dB, and the curve must not stop at 0 dBFS
        for (const float levelDb : { -12.0f, -6.0f, 0.0f, 6.0f })
        {
            const float gainDb = measured (name).at (levelDb).gainDb;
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
        if (familyRate (name) != 44100.0)
            continue;
        const auto setting = name.substr (0, name.size() - 2);
        for (const char* family : { "48", "96" })
        {
            const auto other = models.find (setting + family);
            if (other == models.end())
                continue;
            ++pairs;
            SCOPED_TRACE (name + " / " + other->first);
            for (float levelDb = -40.0f; levelDb <= 0.0f; levelDb += 8.0f)
                EXPECT_NEAR (measured (name).at (levelDb).gainDb, measured (other->first).at (levelDb).gainDb, 1.0f)
                    << "at " << levelDb << " dBFS";
        }
    }
    EXPECT_EQ (pairs, 40); // 20 settings, each against 48 and 96 kHz
}

TEST_F (ShippedModelsTest, LimitReducesMoreThanCompressAtTheSameSettings)
{
    int pairs = 0;
    for (const auto& [name, json] : models)
    {
        if (name[5] != 'C')
            continue;
        const auto limit = models.find (withField (name, 2, "L"));
        if (limit == models.end())
            continue;
        ++pairs;
        SCOPED_TRACE (name + " / " + limit->first);
        for (const float levelDb : { -6.0f, 0.0f })
            EXPECT_LT (measured (limit->first).at (levelDb).gainDb, measured (name).at (levelDb).gainDb - 1.0f)
                << "at " << levelDb << " dBFS";
    }
    EXPECT_EQ (pairs, 30); // every compress model
}

TEST_F (ShippedModelsTest, FastAttackReactsFasterThanSlow)
{
    int pairs = 0;
    for (const auto& [name, json] : models)
    {
        if (name[0] != 'F')
            continue;
        const auto slow = models.find (withField (name, 0, "S"));
        if (slow == models.end())
            continue;
        ++pairs;
        SCOPED_TRACE (name + " / " + slow->first);
        EXPECT_LT (measured (name).attackSeconds, 0.75 * measured (slow->first).attackSeconds);
    }
    EXPECT_EQ (pairs, 30); // every fast-attack model
}

TEST_F (ShippedModelsTest, RecoveryGetsSlowerFromR1ToR5)
{
    int pairs = 0;
    for (const auto& [name, json] : models)
    {
        // Each model against the next slower recovery setting that is embedded.
        const int recovery = name[3] - '0';
        for (int slower = recovery + 1; slower <= 5; ++slower)
        {
            const auto next = models.find (withField (name, 1, "R" + std::to_string (slower)));
            if (next == models.end())
                continue;
            ++pairs;
            SCOPED_TRACE (name + " / " + next->first);
            EXPECT_GT (measured (next->first).recoverySeconds, measured (name).recoverySeconds);
            break;
        }
    }
    EXPECT_EQ (pairs, 48); // every model but the R5 ones
}
