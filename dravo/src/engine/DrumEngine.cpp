/*
 * Plays the drum pads through a juce::Synthesiser in which each pad has its own sound and its own
 * voice, both bound to one note. A block first picks up the kit and the per-pad parameters, then
 * scans the MIDI for mute groups and held pads, and only then lets the synthesiser render.
 * padVoices points at the voices the synthesiser owns, so samples, levels and chokes reach them
 * directly.
 */
#include "engine/DrumEngine.h"

DrumEngine::DrumEngine (juce::AudioProcessorValueTreeState& parameters, SampleManager& samples)
    : apvts (parameters),
      sampleManager (samples),
      kitParam (parameters, "drum_kit", 0.0f)
{
    for (int p = 0; p < numPads; ++p)
    {
        const int note = firstPadNote + p;
        synth.addSound (new DrumSound (note));

        auto* voice = new DrumVoice();
        voice->setAssignedNote (note);
        voice->setMuteGroup (getMuteGroup (p));
        padVoices[static_cast<size_t> (p)] = voice;
        // The synthesiser owns the voice from here on; the pointer kept in padVoices is valid only
        // while the voice stays in synth.
        synth.addVoice (voice);

        const auto index = juce::String (p);
        // The temporary id string lasts until the end of the statement, which is enough because
        // the handle uses it only for its lookup.
        volumeParams[static_cast<size_t> (p)] = ParameterHandle (apvts, ("drum_vol_" + index).toRawUTF8(), 0.8f);
        panParams[static_cast<size_t> (p)] = ParameterHandle (apvts, ("drum_pan_" + index).toRawUTF8(), 0.0f);
        pitchParams[static_cast<size_t> (p)] = ParameterHandle (apvts, ("drum_pitch_" + index).toRawUTF8(), 0.0f);
    }
}

void DrumEngine::prepare (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (auto* v : padVoices)
        if (v != nullptr)
            v->prepare (sampleRate);
    // Called directly because setKit returns early for an unchanged kit, so the initial kit 0
    // would never reach the voices through it.
    updateSamples();
}

void DrumEngine::setKit (int kit)
{
    if (kit == currentKit)
        return;
    currentKit = kit;
    updateSamples();
}

void DrumEngine::updateSamples()
{
    for (int p = 0; p < numPads; ++p)
        if (auto* v = padVoices[static_cast<size_t> (p)])
            v->setSample (sampleManager.getDrumSample (currentKit, p), sampleManager.getDrumSampleRate (currentKit, p));
}

void DrumEngine::updatePerPadParams()
{
    for (int p = 0; p < numPads; ++p)
    {
        if (auto* v = padVoices[static_cast<size_t> (p)])
        {
            v->setVolume (volumeParams[static_cast<size_t> (p)].get());
            v->setPan (panParams[static_cast<size_t> (p)].get());
            v->setPitchShift (pitchParams[static_cast<size_t> (p)].get());
        }
    }
}

void DrumEngine::allNotesOff()
{
    for (auto* v : padVoices)
        if (v != nullptr && v->isVoiceActive())
            v->stopNote (0.0f, false);
    activePadMask.store (0, std::memory_order_relaxed);
}

float DrumEngine::getPadPlaybackProgress (int pad) const noexcept
{
    if (pad < 0 || pad >= numPads || padVoices[static_cast<size_t> (pad)] == nullptr)
        return -1.0f;
    return padVoices[static_cast<size_t> (pad)]->getPlaybackProgress();
}

void DrumEngine::renderNextBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int startSample, int numSamples)
{
    setKit (kitParam.getInt());
    updatePerPadParams();

    // The mute group acts from the block's first sample: a choked pad is cut
    // before the synthesiser places the block's notes.
    auto mask = activePadMask.load (std::memory_order_relaxed);
    for (const auto metadata : midi)
    {
        const auto msg = metadata.getMessage();
        // A note-on with velocity 0 counts as a release: isNoteOn (false) rejects it and isNoteOff
        // (true) accepts it.
        if (msg.isNoteOn (false))
        {
            const int p = msg.getNoteNumber() - firstPadNote;
            if (p < 0 || p >= numPads)
                continue;
            // Note 38 is pad 2 and sets the bit of value 4.
            mask = static_cast<std::uint16_t> (mask | (1u << p));
            const int group = getMuteGroup (p);
            if (group < 0)
                continue;
            // Note 40 is pad 4 in group 1, so a sounding pad 5 is stopped without a tail. The test
            // q != p leaves the struck pad's own voice to the synthesiser.
            for (int q = 0; q < numPads; ++q)
            {
                auto* v = padVoices[static_cast<size_t> (q)];
                if (q != p && v != nullptr && v->getMuteGroup() == group && v->isVoiceActive())
                    v->stopNote (0.0f, false);
            }
        }
        else if (msg.isNoteOff (true))
        {
            const int p = msg.getNoteNumber() - firstPadNote;
            if (p >= 0 && p < numPads)
                mask = static_cast<std::uint16_t> (mask & ~(1u << p));
        }
    }
    // Stored once per block, so a pad struck and released within one block does not show. The bits
    // follow notes, not sound: a choked pad keeps its bit until its own note-off.
    activePadMask.store (mask, std::memory_order_relaxed);

    synth.renderNextBlock (buffer, midi, startSample, numSamples);
}
