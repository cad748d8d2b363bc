/*
 * Maps shipped slot numbers to embedded resource names and hands out parsed models shared across
 * the process. Each slot's model is remembered only through a weak pointer under one mutex, so it
 * stays parsed while some caller holds it and is parsed again after the last holder lets go.
 * modelForSlot fills one slot; allModels fills every missing slot at once, parsing on several
 * threads.
 */
#include "engine/compressor/ModelBank.h"

#include "BinaryData.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

juce::String ModelBankLayout::modelNameForSlot (int slot)
{
    jassert (slot >= 0 && slot < kShippedModels);

    // Slot 37 traced: family 1, within 17, fast attack since 17 ≥ 10, limit since 17 % 10 = 7 ≥ 5,
    // drive type 7 % 5 = 2, giving "F_R3_L_48".
    static constexpr const char* familySuffixes[] = { "44", "48", "96" };
    const int family = slot / kSlotsPerFamily;
    const int withinFamily = slot % kSlotsPerFamily;
    const bool fastAttack = withinFamily >= kFastAttackOffset;
    const bool limit = (withinFamily % kFastAttackOffset) >= kLimitOffset;
    const int driveType = withinFamily % kLimitOffset;

    return juce::String (fastAttack ? "F" : "S") + "_R" + juce::String (driveType + 1) + "_"
           + (limit ? "L" : "C") + "_" + familySuffixes[family];
}

namespace
{
std::mutex storeMutex;
// Weak, so the store itself never keeps a model alive.
std::array<std::weak_ptr<const LstmModel>, ModelBankLayout::kShippedModels> loadedModels;

// Looked up by name, so a build that embeds only some of the models still finds those.
const char* embeddedFileForSlot (int slot, int& numBytes)
{
    const auto resourceName = ModelBankLayout::modelNameForSlot (slot) + "_json";
    numBytes = 0;
    return BinaryData::getNamedResource (resourceName.toRawUTF8(), numBytes);
}
} // namespace

std::shared_ptr<const LstmModel> EmbeddedModelStore::modelForSlot (int slot)
{
    jassert (slot >= 0 && slot < ModelBankLayout::kShippedModels);
    const std::lock_guard<std::mutex> lock (storeMutex);
    auto& stored = loadedModels[static_cast<size_t> (slot)];

    if (auto model = stored.lock())
        return model;

    int numBytes = 0;
    const char* data = embeddedFileForSlot (slot, numBytes);
    // A slot whose file is not embedded stores nothing and stays null on every call.
    if (data == nullptr)
        return nullptr;

    auto model = std::make_shared<LstmModel>();
    // If parsing throws, the slot's weak pointer is left as it was and the next call tries again.
    model->loadFromJson (data, static_cast<size_t> (numBytes));
    stored = model;
    return model;
}

std::array<std::shared_ptr<const LstmModel>, ModelBankLayout::kShippedModels> EmbeddedModelStore::allModels()
{
    const std::lock_guard<std::mutex> lock (storeMutex);
    std::array<std::shared_ptr<const LstmModel>, ModelBankLayout::kShippedModels> models;

    struct Pending
    {
        int slot;
        const char* data;
        int numBytes;
        std::shared_ptr<LstmModel> model;
        std::exception_ptr error;
    };
    std::vector<Pending> pending;

    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        // The mutex is held through the whole call, so no slot found empty here can be filled by
        // another thread before the results are stored.
        if ((models[static_cast<size_t> (slot)] = loadedModels[static_cast<size_t> (slot)].lock()) != nullptr)
            continue;
        int numBytes = 0;
        if (const char* data = embeddedFileForSlot (slot, numBytes))
            pending.push_back ({ slot, data, numBytes, nullptr, nullptr });
    }

    // Parsing text is most of a first instance's construction, and the files are independent.
    std::atomic<size_t> next { 0 };
    // Each worker claims the next index atomically, so every pending item is written by one thread
    // only; exceptions are kept per item rather than escaping a thread.
    auto parse = [&pending, &next]
    {
        for (size_t index; (index = next.fetch_add (1)) < pending.size();)
        {
            auto& item = pending[index];
            try
            {
                auto model = std::make_shared<LstmModel>();
                model->loadFromJson (item.data, static_cast<size_t> (item.numBytes));
                item.model = std::move (model);
            }
            catch (...)
            {
                item.error = std::current_exception();
            }
        }
    };

    // With 60 files pending and 8 hardware threads: min(30, 7) = 7 helpers plus the calling
    // thread. A single pending file, or a hardware_concurrency of 0, gives no helpers.
    const size_t helpers = std::min<size_t> (pending.size() / 2, std::max (1u, std::thread::hardware_concurrency()) - 1u);
    std::vector<std::thread> threads;
    threads.reserve (helpers);
    for (size_t i = 0; i < helpers; ++i)
        threads.emplace_back (parse);
    parse();
    for (auto& thread : threads)
        thread.join();

    // Items are checked in slot order, so the items before the first failure are already stored in
    // loadedModels, and those after it are dropped.
    for (auto& item : pending)
    {
        if (item.error != nullptr)
            std::rethrow_exception (item.error);
        loadedModels[static_cast<size_t> (item.slot)] = item.model;
        models[static_cast<size_t> (item.slot)] = std::move (item.model);
    }
    return models;
}
