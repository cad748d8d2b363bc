/*
 * Maps a slot to its embedded model's name and loads that model on demand, sharing one loaded copy
 * per slot among all current users.
 */
#include "ModelBank.h"

#include "BinaryData.h"

#include <mutex>

juce::String ModelBankLayout::modelNameForSlot (int slot)
{
    jassert (slot >= 0 && slot < kShippedModels);

    static constexpr const char* familySuffixes[] = { "44", "48", "96" };
    // Each family of kSlotsPerFamily slots is split by attack, limit mode and drive type; for
    // example, slot 0 gives "S_R1_C_44".
    const int family = slot / kSlotsPerFamily;
    const int withinFamily = slot % kSlotsPerFamily;
    const bool fastAttack = withinFamily >= kFastAttackOffset;
    const bool limit = (withinFamily % kFastAttackOffset) >= kLimitOffset;
    const int driveType = withinFamily % kLimitOffset;

    return juce::String (fastAttack ? "F" : "S") + "_R" + juce::String (driveType + 1) + "_"
           + (limit ? "L" : "C") + "_" + familySuffixes[family];
}

std::shared_ptr<const LstmModel> EmbeddedModelStore::modelForSlot (int slot)
{
    static std::mutex storeMutex;
    // Weak pointers: a model is freed once its last user drops it and is reloaded on the next
    // request.
    static std::array<std::weak_ptr<const LstmModel>, ModelBankLayout::kShippedModels> loadedModels;

    jassert (slot >= 0 && slot < ModelBankLayout::kShippedModels);
    // Held across the load, so two threads asking for the same slot never load it twice.
    const std::lock_guard<std::mutex> lock (storeMutex);
    auto& stored = loadedModels[static_cast<size_t> (slot)];

    if (auto model = stored.lock())
        return model;

    // Looked up by name, so a build that embeds only some of the models still finds those.
    const auto resourceName = ModelBankLayout::modelNameForSlot (slot) + "_json";
    int numBytes = 0;
    const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), numBytes);
    if (data == nullptr)
        return nullptr;

    auto model = std::make_shared<LstmModel>();
    model->loadFromJson (data, static_cast<size_t> (numBytes));
    stored = model;
    return model;
}
