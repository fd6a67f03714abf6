#include "record/sharedVoiceBoost.h"

#include <bit>
#include <cstddef>
#include <thread>

namespace {

// The field table lists the float members from dcTimeConstant to reserved, in order;
// a float added to the settings must find a word here, or a copy would write past them.
constexpr size_t kFloatMembers =
    (offsetof(CVoiceBoost, reserved) - offsetof(CVoiceBoost, dcTimeConstant)) / sizeof(float) + 1;
static_assert(CSharedVoiceBoost::kWords == 1 + kFloatMembers + 3,
              "one word for the version, each float field and the three integers");

// The word layout: version, the float fields in file order, then farMicrophone,
// speedMode and enabled.
template <class Visit>
void eachWord(CVoiceBoost& settings, Visit&& visit)
{
    uint32_t version = static_cast<uint16_t>(settings.version);
    visit(0, version);
    settings.version = static_cast<int16_t>(version);
    int i = 1;
    for (const VoiceBoostFloatField& field : voiceBoostFloatFields()) {
        uint32_t bits = std::bit_cast<uint32_t>(settings.*field.member);
        visit(i++, bits);
        settings.*field.member = std::bit_cast<float>(bits);
    }
    for (int32_t* value : {&settings.farMicrophone, &settings.speedMode, &settings.enabled}) {
        uint32_t bits = static_cast<uint32_t>(*value);
        visit(i++, bits);
        *value = static_cast<int32_t>(bits);
    }
}

} // namespace

CSharedVoiceBoost::CSharedVoiceBoost(const CVoiceBoost& initial)
{
    for (auto& word : words) word.store(0, std::memory_order_relaxed);
    store(initial);
}

void CSharedVoiceBoost::store(const CVoiceBoost& settings)
{
    CVoiceBoost copy = settings;
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    // Release on each word: a reader that sees a word of this store also sees the odd
    // sequence written before it, and retries. (No fences: the thread checker does not
    // model them.)
    eachWord(copy, [this](int i, uint32_t& bits) { words[i].store(bits, std::memory_order_release); });
    sequence.store(s + 2, std::memory_order_release);
}

CVoiceBoost CSharedVoiceBoost::load() const
{
    CVoiceBoost copy;
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if (before & 1u) { // a store is running
            std::this_thread::yield();
            continue;
        }
        // Acquire on each word keeps the second sequence load after them.
        eachWord(copy, [this](int i, uint32_t& bits) { bits = words[i].load(std::memory_order_acquire); });
        if (sequence.load(std::memory_order_relaxed) == before) return copy;
    }
}
