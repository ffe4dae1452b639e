/*
 * Reduces a block of audio to one linear level per channel and folds it into every registered
 * client's running maximum. processBuffer goes through processChannels, which measures samples,
 * while processPeaks takes magnitudes measured elsewhere; both end in publish, which applies
 * gains, converts to decibels and walks the client table. Readers take the maximum out of a client
 * from another thread, so levels and table slots are changed by atomic exchanges instead of under
 * a lock.
 */
#include "LevelMeasurer.h"

namespace daw
{

void LevelMeasurer::Client::reset() noexcept
{
    for (auto& l : levels)
        l.store (-100.0f, std::memory_order_relaxed);
    numChannelsUsed.store (0, std::memory_order_relaxed);
}

void LevelMeasurer::Client::updateAudioLevel (int channel, float dB) noexcept
{
    if (! juce::isPositiveAndBelow (channel, maxChannels))
        return;
    auto& slot = levels[(size_t) channel];
    float prev = slot.load (std::memory_order_relaxed);
    // A failed exchange reloads prev, so the loop ends once this level is stored or a louder one
    // is found. If the slot held -20, dB is -12 and a reader clears it in between, prev becomes
    // -100 and the retry still stores -12.
    while (dB > prev && ! slot.compare_exchange_weak (prev, dB, std::memory_order_relaxed))
    {
    }
}

DbTimePair LevelMeasurer::Client::getAndClearAudioLevel (int channel) noexcept
{
    if (! juce::isPositiveAndBelow (channel, maxChannels))
        return {};
    // Reading and clearing in one exchange means a peak written between the two cannot be lost.
    // The time is that of the read, not of the peak.
    return { juce::Time::getMillisecondCounter(), levels[(size_t) channel].exchange (-100.0f, std::memory_order_relaxed) };
}

float LevelMeasurer::Client::getAudioLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) ? levels[(size_t) channel].load (std::memory_order_relaxed) : -100.0f;
}

//==============================================================================
LevelMeasurer::~LevelMeasurer() = default;

bool LevelMeasurer::addClient (Client& c)
{
    // Adding a client again succeeds without taking a second slot.
    if (hasClient (c))
        return true;
    for (auto& slot : clients)
    {
        // Set afresh for each slot, because a failed exchange overwrites it with the client found
        // there.
        Client* expected = nullptr;
        if (slot.compare_exchange_strong (expected, &c))
        {
            numClients.fetch_add (1);
            return true;
        }
    }
    return false;
}

void LevelMeasurer::removeClient (Client& c)
{
    for (auto& slot : clients)
    {
        Client* expected = &c;
        // The count drops only when a slot really held this client, so removing an unregistered
        // one changes nothing.
        if (slot.compare_exchange_strong (expected, nullptr))
            numClients.fetch_sub (1);
    }
}

bool LevelMeasurer::hasClient (const Client& c) const
{
    for (auto& slot : clients)
        if (slot.load() == &c)
            return true;
    return false;
}

int LevelMeasurer::getNumClients() const
{
    int n = 0;
    for (auto& slot : clients)
        if (slot.load() != nullptr)
            ++n;
    return n;
}

void LevelMeasurer::processBuffer (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const int numChans = juce::jmin (maxChannels, buffer.getNumChannels());
    const float* chans[maxChannels] {};
    for (int ch = 0; ch < numChans; ++ch)
        chans[ch] = buffer.getReadPointer (ch, start);
    processChannels (chans, numChans, numSamples);
}

void LevelMeasurer::processChannels (const float* const* channels, int numChannels, int numSamples,
                                     const float* gains) noexcept
{
    numChannels = juce::jmin (numChannels, maxChannels);
    // An empty block leaves the clients' levels as they are, and keeps the RMS division from
    // dividing by zero.
    if (numSamples <= 0)
        return;
    // Read once, so a mode change halfway through cannot mix peak and RMS channels in one block.
    const bool rms = mode.load (std::memory_order_relaxed) == Mode::RMS;
    float levels[maxChannels];
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (rms)
        {
            double sum = 0.0;
            for (int i = 0; i < numSamples; ++i)
                sum += (double) channels[ch][i] * channels[ch][i];
            levels[ch] = (float) std::sqrt (sum / numSamples);
        }
        else
        {
            // The peak may lie on either side of zero: a range of -0.8 to 0.5 gives 0.8.
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[ch], numSamples);
            levels[ch] = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
    }
    publish (levels, numChannels, gains);
}

void LevelMeasurer::processPeaks (const float* peaks, int numChannels, const float* gains) noexcept
{
    numChannels = juce::jmin (numChannels, maxChannels);
    float levels[maxChannels];
    // Copied because publish scales the levels in place and the caller's peaks are const.
    std::copy_n (peaks, numChannels, levels);
    publish (levels, numChannels, gains);
}

void LevelMeasurer::publish (float* levels, int numChannels, const float* gains) noexcept
{
    if (numClients.load (std::memory_order_relaxed) == 0)
        return;
    // In decibels once a client wants them.
    float dB[maxChannels];
    bool inDb = false;
    auto toDb = [&] {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Rounding keeps the order of magnitudes, so the largest scaled
            // sample is the largest sample scaled.
            if (gains != nullptr)
                levels[ch] *= std::abs (gains[ch]);
            dB[ch] = juce::jmax (-100.0f, juce::Decibels::gainToDecibels (levels[ch], -100.0f));
        }
        inDb = true;
    };

    // A client removed while this runs is only ever written with levels,
    // never freed from here; the owner removes it before destroying it.
    for (auto& slot : clients)
        if (auto* c = slot.load (std::memory_order_acquire))
        {
            // Converted at most once per block: a second pass would multiply the gains into levels
            // again.
            if (! inDb)
                toDb();
            for (int ch = 0; ch < numChannels; ++ch)
                c->updateAudioLevel (ch, dB[ch]);
            c->setNumChannelsUsed (numChannels);
        }
}

void LevelMeasurer::clear() noexcept
{
    for (auto& slot : clients)
        if (auto* c = slot.load())
            c->reset();
}

} // namespace daw
