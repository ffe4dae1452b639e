#include "engine/SF2Engine.h"

#include <cmath>

namespace
{
// The reverb ramps its gains over 10 ms, and at a wet level of 0 its output
// is its input times its dry gain, which at a dry level of 1 is this factor.
constexpr double reverbRampSeconds = 0.01;
constexpr float reverbDryGainAtFullDry = 2.0f;

int rampSamplesAt (double rate)
{
    return static_cast<int> (std::ceil (reverbRampSeconds * rate)) + 1;
}

bool qualifies (const juce::String& name)
{
    return name.contains ("GeneralUser") || name.contains ("sf2") || name.containsIgnoreCase ("soundfont");
}

juce::File firstSoundFontIn (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    for (const auto& f : files)
        if (qualifies (f.getFileName()))
            return f;
    return {};
}
} // namespace

juce::File SF2Engine::findSoundFontBeside (const juce::File& pluginBinary)
{
    return firstSoundFontIn (pluginBinary.getParentDirectory().getSiblingFile ("Resources"));
}

juce::File SF2Engine::findSoundFontFile()
{
    // In a plug-in this is the shared object itself, not the host.
    const auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto inBundle = findSoundFontBeside (binary);
    if (inBundle.existsAsFile())
        return inBundle;

#ifdef DRAVO_SYSTEM_SOUNDFONT
    const juce::File system (DRAVO_SYSTEM_SOUNDFONT);
    if (system.existsAsFile())
        return system;
#endif
    return {};
}

SF2Engine::SF2Engine (juce::AudioProcessorValueTreeState& parameters)
    : apvts (parameters),
      programParam (parameters, "sampler_program", 0.0f),
      bankParam (parameters, "sampler_bank", 0.0f),
      volumeParam (parameters, "sampler_volume", 0.8f),
      reverbParam (parameters, "sampler_reverb", 0.3f)
{
    // Sized for a usual block now, so that rendering before (or larger than)
    // the prepared size works in chunks and never allocates.
    setRenderSize (512);
    reverbRampSamples = rampSamplesAt (44100.0);

    const auto file = findSoundFontFile();
    if (file.existsAsFile())
        loadSF2FromFile (file);
}

bool SF2Engine::loadSF2FromFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() == 0 || data.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
    {
        player.close();
        currentProgram = currentBank = -1;
        return false;
    }
    return loadSF2FromMemory (data.getData(), static_cast<int> (data.getSize()));
}

bool SF2Engine::loadSF2FromMemory (const void* data, int sizeInBytes)
{
    currentProgram = currentBank = -1;
    if (data == nullptr || sizeInBytes <= 0
        || ! player.loadFromMemory (data, static_cast<size_t> (sizeInBytes), static_cast<int> (sampleRate)))
        return false;

    selectPreset (0, 0);
    return true;
}

void SF2Engine::selectPreset (int bank, int program)
{
    player.setBankPreset (bank, program);
    currentBank = bank;
    currentProgram = program;
}

void SF2Engine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    if (player.isLoaded())
    {
        const int before = player.getSampleRate();
        player.setOutput (static_cast<int> (sampleRate));
        // A new rate rebuilds the player: give it back its preset.
        if (player.getSampleRate() != before && currentProgram >= 0)
            player.setBankPreset (currentBank, currentProgram);
    }

    setRenderSize (maximumBlockSize);

    reverbParameters.roomSize = 0.5f;
    reverbParameters.damping = 0.5f;
    reverbParameters.wetLevel = 0.3f;
    reverbParameters.dryLevel = 0.7f;
    reverbParameters.width = 1.0f;
    reverb.setParameters (reverbParameters);
    // Tuned to the real rate, not left at the 44.1 kHz it is built with.
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    reverbMix = -1.0f;
    reverbSamplesSinceChange = 0;
    reverbRampSamples = rampSamplesAt (sampleRate);
    reverbSkipped = false;
}

void SF2Engine::setRenderSize (int frames)
{
    if (frames > 0 && renderLeft.size() < static_cast<size_t> (frames))
    {
        renderLeft.resize (static_cast<size_t> (frames), 0.0f);
        renderRight.resize (static_cast<size_t> (frames), 0.0f);
    }
}

void SF2Engine::setNumVoices (int numVoices)
{
    player.setMaxVoices (numVoices);
}

// Both answer from the preset table, which only a load changes, so the
// editor may ask while the audio side renders or a prepare rebuilds the player.
int SF2Engine::getPresetCount() const
{
    return player.getPresetCount();
}

juce::String SF2Engine::getPresetName (int program, int bank) const
{
    const auto name = player.getPresetName (bank, program);
    return name.isNotEmpty() ? name : "Program " + juce::String (program);
}

bool SF2Engine::hasPreset (int program, int bank) const noexcept
{
    return player.hasPreset (bank, program);
}

void SF2Engine::allNotesOff()
{
    if (! player.isLoaded())
        return;

    player.soundsOffAll();
    player.reset();
    if (currentProgram >= 0)
        player.setBankPreset (currentBank, currentProgram);
}

void SF2Engine::handleMidi (const juce::MidiMessage& m)
{
    if (m.isNoteOn (false))
        player.noteOn (m.getNoteNumber(), m.getFloatVelocity());
    else if (m.isNoteOff (true))
        player.noteOff (m.getNoteNumber());
    else if (m.isSustainPedalOn())
        player.setSustain (true);
    else if (m.isSustainPedalOff())
        player.setSustain (false);
    else if (m.isPitchWheel())
        player.setPitchWheel (m.getPitchWheelValue());
    else if (m.isAllNotesOff() || m.isAllSoundOff())
        player.soundsOffAll();
}

void SF2Engine::renderNextBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int n)
{
    if (! player.isLoaded() || buffer.getNumChannels() < 1 || n <= 0)
        return;

    const int program = programParam.getInt();
    const int bank = bankParam.getInt();
    const float volume = volumeParam.get();
    const float mix = reverbParam.get();

    if (program != currentProgram || bank != currentBank)
        selectPreset (bank, program);

    const bool stereo = buffer.getNumChannels() >= 2;
    float* outL = buffer.getWritePointer (0);
    float* outR = stereo ? buffer.getWritePointer (1) : nullptr;
    const int chunk = static_cast<int> (renderLeft.size());

    auto renderSegment = [&] (int from, int to) {
        // In chunks of the prepared size: a larger host block never makes the
        // audio thread allocate.
        for (int p = from; p < to;)
        {
            const int frames = std::min (chunk, to - p);
            player.renderPlanar (renderLeft.data(), renderRight.data(), frames);
            juce::FloatVectorOperations::addWithMultiply (outL + p, renderLeft.data(), volume, frames);
            if (stereo)
                juce::FloatVectorOperations::addWithMultiply (outR + p, renderRight.data(), volume, frames);
            p += frames;
        }
    };

    const int end = start + n;
    auto it = midi.findNextSamplePosition (start);
    int pos = start;

    while (pos < end)
    {
        int segmentEnd = end;
        if (it != midi.cend())
            segmentEnd = std::min ((*it).samplePosition, end);

        if (segmentEnd > pos)
            renderSegment (pos, segmentEnd);

        while (it != midi.cend() && (*it).samplePosition <= segmentEnd)
        {
            handleMidi ((*it).getMessage());
            ++it;
        }
        pos = std::max (pos, segmentEnd);
    }

    applyReverb (outL + start, stereo ? outR + start : nullptr, n, mix);
}

void SF2Engine::applyReverb (float* left, float* right, int numSamples, float mix) noexcept
{
    if (mix != reverbMix)
    {
        reverbParameters.wetLevel = mix;
        reverbParameters.dryLevel = 1.0f - mix;
        reverb.setParameters (reverbParameters);
        reverbMix = mix;
        reverbSamplesSinceChange = 0;
        // Left out for a while, its lines hold an old tail: start it clean.
        if (reverbSkipped)
            reverb.reset();
        reverbSkipped = false;
    }

    // With no wet signal and the gains at rest, the reverb adds nothing but
    // its dry gain, so its filters need not run.
    if (mix == 0.0f && reverbSamplesSinceChange >= reverbRampSamples)
    {
        juce::FloatVectorOperations::multiply (left, reverbDryGainAtFullDry, numSamples);
        if (right != nullptr)
            juce::FloatVectorOperations::multiply (right, reverbDryGainAtFullDry, numSamples);
        reverbSkipped = true;
        return;
    }

    if (right != nullptr)
        reverb.processStereo (left, right, numSamples);
    else
        reverb.processMono (left, numSamples);
    reverbSamplesSinceChange = std::min (reverbSamplesSinceChange + numSamples, reverbRampSamples);
}
