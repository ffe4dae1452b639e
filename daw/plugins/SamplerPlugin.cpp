/*
 * Turns the SOUND children of the plug-in's state into an immutable set of playable excerpts, and
 * plays that set from MIDI with a fixed pool of voices. Editing methods only write the state; the
 * tree callbacks then call rebuildSounds, which reads files through a cache and publishes a new
 * set. applyToBuffer holds one set for the whole block, renders up to each MIDI event, applies it
 * and carries on. Voices refer to sounds by id and not by pointer or index, so they survive a
 * change of set. Playback positions travel back to the message thread through atomics.
 */
#include "SamplerPlugin.h"

#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace daw
{

namespace
{
// These names are the saved format: a property stored under another name reads as missing and
// falls back to its default.
const juce::Identifier soundType ("SOUND"), sourceID ("source"), nameID ("name"), startTimeID ("startTime"),
    lengthID ("length"), gainDbID ("gainDb"), panID ("pan"), keyNoteID ("keyNote"), minNoteID ("minNote"),
    maxNoteID ("maxNote"), openEndedID ("openEnded");

// Missing, negative, infinite and NaN values all become 0, which for a length means "to the end of
// the file".
double finiteAtLeastZero (const juce::var& v)
{
    const double d = v.isVoid() ? 0.0 : (double) v;
    return std::isfinite (d) && d > 0.0 ? d : 0.0;
}

// Clamping alone would not deal with NaN, so a non-finite value takes the fallback, as a missing
// one does.
float finiteOr (const juce::var& v, float fallback, float low, float high)
{
    if (v.isVoid())
        return fallback;
    const float f = (float) (double) v;
    return std::isfinite (f) ? juce::jlimit (low, high, f) : fallback;
}

int noteOr (const juce::var& v, int fallback) { return v.isVoid() ? fallback : juce::jlimit (0, 127, (int) v); }

// Four-point cubic interpolation between x1 and x2, with x0 and x3 shaping the slopes. It gives
// exactly x1 at t = 0 and approaches x2 as t nears 1, so successive segments join without a step.
float hermite (float x0, float x1, float x2, float x3, float t) noexcept
{
    const float c1 = 0.5f * (x2 - x0);
    const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
    const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
    return ((c3 * t + c2) * t + c1) * t + x1;
}
} // namespace

SamplerPlugin::SamplerPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    // Zero would read as a real progress value, so both arrays start at -1, the mark for "nothing
    // playing".
    for (auto& s : voiceSound)
        s.store (-1);
    for (auto& p : voiceProgress)
        p.store (-1.0f);
    // Sounds already in the state when the plug-in is made trigger no child-added callback, so the
    // first set is built here.
    rebuildSounds();
}

SamplerPlugin::~SamplerPlugin() { notifyListenersOfDeletion(); }

juce::ValueTree SamplerPlugin::create() { return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } }); }

//==============================================================================
juce::ValueTree SamplerPlugin::soundState (int index) const
{
    // Counts SOUND children only, so other children never shift the index. An index out of range
    // gives an invalid tree, whose properties read as void; the getters then answer their
    // defaults, such as key note 60 or gain 0 dB.
    int n = 0;
    for (const auto& child : state)
        if (child.hasType (soundType) && n++ == index)
            return child;
    return {};
}

bool SamplerPlugin::isSoundElement (const juce::ValueTree& v) const { return v.hasType (soundType) && v.getParent() == state; }

// Tree equality here means the same underlying element, not equal contents, so an id follows its
// sound through edits and reordering. Ids only count up and are not reused, which keeps a voice
// from picking up a different sound after its own is removed.
int SamplerPlugin::soundIdFor (const juce::ValueTree& sound) const
{
    for (auto& [tree, id] : soundIds)
        if (tree == sound)
            return id;
    soundIds.emplace_back (sound, nextSoundId);
    return nextSoundId++;
}

std::shared_ptr<const SamplerPlugin::Audio> SamplerPlugin::readAudio (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    const auto key = file.getFullPathName();
    const auto modified = file.getLastModificationTime();
    // The modification time is part of the match, so a file rewritten on disk is read again at the
    // next rebuild. Failed reads are not cached and are tried again each time.
    if (auto it = audioCache.find (key); it != audioCache.end() && it->second.first == modified)
        return it->second.second;

    std::unique_ptr<juce::AudioFormatReader> reader (engine.getAudioFileFormatManager().createReaderFor (file));
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return {};
    // The cap is worked out in 64 bits before narrowing to int: at 48 kHz, 600 seconds is
    // 28,800,000 frames, and a longer file is cut there.
    const auto frames = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (maxSoundSeconds * reader->sampleRate));
    const int channels = (int) std::min (2u, reader->numChannels);
    auto audio = std::make_shared<Audio>();
    audio->rate = reader->sampleRate;
    audio->samples.setSize (channels, frames);
    if (! reader->read (&audio->samples, 0, frames, 0, true, channels > 1))
        return {};
    audioCache[key] = { modified, audio };
    return audio;
}

// Builds a complete new set and publishes it in one go, so the audio thread never sees a
// half-edited sound. Unreadable sounds go in as well, with null audio, which is how
// isSoundReadable tells them apart and startNote passes over them.
void SamplerPlugin::rebuildSounds()
{
    sounds.collectGarbage();
    auto set = std::make_unique<SoundSet>();
    std::vector<std::pair<juce::ValueTree, int>> liveIds;
    juce::StringArray filesInUse;
    for (const auto& child : state)
    {
        if (! child.hasType (soundType))
            continue;
        Playable p;
        p.soundId = soundIdFor (child);
        liveIds.emplace_back (child, p.soundId);
        // The id was pushed just above, so the size less one is this sound's index among the SOUND
        // children.
        const auto file = getSoundFile ((int) liveIds.size() - 1);
        filesInUse.add (file.getFullPathName());
        p.audio = readAudio (file);
        if (p.audio != nullptr)
        {
            const auto frames = (juce::int64) p.audio->samples.getNumSamples();
            const double start = finiteAtLeastZero (child[startTimeID]);
            const double length = finiteAtLeastZero (child[lengthID]);
            // Converts seconds to file frames and keeps 0 <= first <= end <= frames. At 44100 Hz,
            // start 0.5 and length 1 give 22050 to 66150; if the file has only 44100 frames, end
            // becomes 44100. A start beyond the file makes first equal end, and the sound stays
            // silent.
            p.first = juce::jlimit<juce::int64> (0, frames, (juce::int64) std::llround (start * p.audio->rate));
            p.end = length > 0.0 ? juce::jlimit<juce::int64> (p.first, frames, p.first + (juce::int64) std::llround (length * p.audio->rate))
                                 : frames;
        }
        // The -100 dB floor maps to a gain of exactly 0, so the lowest setting is true silence.
        const float gain = juce::Decibels::decibelsToGain (finiteOr (child[gainDbID], 0.0f, -100.0f, 24.0f), -100.0f);
        float left = 1.0f, right = 1.0f;
        getPanGains (finiteOr (child[panID], 0.0f, -1.0f, 1.0f), left, right);
        p.leftGain = gain * left;
        p.rightGain = gain * right;
        p.keyNote = noteOr (child[keyNoteID], 60);
        p.minNote = noteOr (child[minNoteID], 0);
        p.maxNote = noteOr (child[maxNoteID], 127);
        p.openEnded = (bool) child[openEndedID];
        set->sounds.push_back (std::move (p));
    }
    // Replacing the list drops the ids of removed elements; one that is put back later gets a new
    // id.
    soundIds = std::move (liveIds);
    filesRead = filesInUse;
    // Forgets files that no sound names any more. The samples are shared pointers, so a set that
    // still holds them keeps them alive.
    for (auto it = audioCache.begin(); it != audioCache.end();)
        it = filesInUse.contains (it->first) ? std::next (it) : audioCache.erase (it);
    sounds.set (std::move (set));
}

// Any property of a sound triggers a full rebuild, even its name. The audio cache keeps this from
// reading unchanged files again, though a setter that changes three properties rebuilds three
// times.
void SamplerPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    Plugin::valueTreePropertyChanged (v, id);
    if (isSoundElement (v))
        rebuildSounds();
}

void SamplerPlugin::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state && child.hasType (soundType))
        rebuildSounds();
}

void SamplerPlugin::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == state && child.hasType (soundType))
        rebuildSounds();
}

// The set follows element order, and initialise compares file paths position by position, so a
// move needs a rebuild too.
void SamplerPlugin::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == state)
        rebuildSounds();
}

//==============================================================================
juce::String SamplerPlugin::addSound (const juce::String& source, const juce::String& name, double startTime, double length,
                                      float gainDb, int keyNote, int minNote, int maxNote)
{
    // The element is filled in while detached and without the undo manager. Appending it at the
    // end is then the only undoable action, and the callback sees a complete sound and rebuilds
    // once.
    juce::ValueTree sound (soundType);
    sound.setProperty (sourceID, source, nullptr);
    // Resolved the way the stored sound will be.
    juce::File file;
    if (juce::File::isAbsolutePath (source))
        file = juce::File (source);
    else if (edit.editFileRetriever && edit.editFileRetriever() != juce::File())
        file = edit.editFileRetriever().getParentDirectory().getChildFile (source);
    if (source.isEmpty() || ! file.existsAsFile())
        return "Could not find the audio file: " + source;
    // Besides checking the file, this leaves its audio in the cache, so the rebuild set off by the
    // append need not decode it again.
    if (readAudio (file) == nullptr)
        return "Could not read the audio file: " + source;

    sound.setProperty (nameID, name.isNotEmpty() ? name : file.getFileNameWithoutExtension(), nullptr);
    sound.setProperty (startTimeID, std::isfinite (startTime) ? juce::jmax (0.0, startTime) : 0.0, nullptr);
    sound.setProperty (lengthID, std::isfinite (length) ? juce::jmax (0.0, length) : 0.0, nullptr);
    sound.setProperty (gainDbID, std::isfinite (gainDb) ? juce::jlimit (-100.0f, 24.0f, gainDb) : 0.0f, nullptr);
    sound.setProperty (panID, 0.0f, nullptr);
    sound.setProperty (keyNoteID, juce::jlimit (0, 127, keyNote), nullptr);
    sound.setProperty (minNoteID, juce::jlimit (0, 127, minNote), nullptr);
    sound.setProperty (maxNoteID, juce::jlimit (0, 127, maxNote), nullptr);
    sound.setProperty (openEndedID, false, nullptr);
    state.appendChild (sound, getUndoManager());
    return {};
}

void SamplerPlugin::removeSound (int index)
{
    auto s = soundState (index);
    if (s.isValid())
        state.removeChild (s, getUndoManager());
}

int SamplerPlugin::getNumSounds() const
{
    int n = 0;
    for (const auto& child : state)
        n += child.hasType (soundType) ? 1 : 0;
    return n;
}

juce::String SamplerPlugin::getSoundName (int index) const { return soundState (index)[nameID].toString(); }
void SamplerPlugin::setSoundName (int index, const juce::String& name)
{
    if (auto s = soundState (index); s.isValid())
        s.setProperty (nameID, name, getUndoManager());
}

juce::String SamplerPlugin::getSoundSource (int index) const { return soundState (index)[sourceID].toString(); }

// Relative sources resolve against the folder of the Edit's file. While the Edit has no file they
// give an empty File, which readAudio turns down.
juce::File SamplerPlugin::getSoundFile (int index) const
{
    const auto source = getSoundSource (index);
    if (source.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (source))
        return juce::File (source);
    if (edit.editFileRetriever)
        if (const auto editFile = edit.editFileRetriever(); editFile != juce::File())
            return editFile.getParentDirectory().getChildFile (source);
    return {};
}

double SamplerPlugin::getSoundStartTime (int index) const { return finiteAtLeastZero (soundState (index)[startTimeID]); }
double SamplerPlugin::getSoundLength (int index) const { return finiteAtLeastZero (soundState (index)[lengthID]); }
float SamplerPlugin::getSoundGainDb (int index) const { return finiteOr (soundState (index)[gainDbID], 0.0f, -100.0f, 24.0f); }
float SamplerPlugin::getSoundPan (int index) const { return finiteOr (soundState (index)[panID], 0.0f, -1.0f, 1.0f); }
int SamplerPlugin::getKeyNote (int index) const { return noteOr (soundState (index)[keyNoteID], 60); }
int SamplerPlugin::getMinKey (int index) const { return noteOr (soundState (index)[minNoteID], 0); }
int SamplerPlugin::getMaxKey (int index) const { return noteOr (soundState (index)[maxNoteID], 127); }
bool SamplerPlugin::isSoundOpenEnded (int index) const { return (bool) soundState (index)[openEndedID]; }

void SamplerPlugin::setSoundOpenEnded (int index, bool openEnded)
{
    if (auto s = soundState (index); s.isValid())
        s.setProperty (openEndedID, openEnded, getUndoManager());
}

// Each value is judged on its own: a NaN gain with a pan of 0.5 leaves the gain alone and still
// sets the pan.
void SamplerPlugin::setSoundGains (int index, float gainDb, float pan)
{
    auto s = soundState (index);
    if (! s.isValid())
        return;
    if (std::isfinite (gainDb))
        s.setProperty (gainDbID, juce::jlimit (-100.0f, 24.0f, gainDb), getUndoManager());
    if (std::isfinite (pan))
        s.setProperty (panID, juce::jlimit (-1.0f, 1.0f, pan), getUndoManager());
}

void SamplerPlugin::setSoundParams (int index, int keyNote, int minNote, int maxNote)
{
    auto s = soundState (index);
    if (! s.isValid())
        return;
    s.setProperty (keyNoteID, juce::jlimit (0, 127, keyNote), getUndoManager());
    s.setProperty (minNoteID, juce::jlimit (0, 127, minNote), getUndoManager());
    s.setProperty (maxNoteID, juce::jlimit (0, 127, maxNote), getUndoManager());
}

// A non-finite length is stored as 0, so asking for an infinite length plays to the end of the
// file.
void SamplerPlugin::setSoundExcerpt (int index, double startTime, double length)
{
    auto s = soundState (index);
    if (! s.isValid())
        return;
    s.setProperty (startTimeID, std::isfinite (startTime) ? juce::jmax (0.0, startTime) : 0.0, getUndoManager());
    s.setProperty (lengthID, std::isfinite (length) ? juce::jmax (0.0, length) : 0.0, getUndoManager());
}

// Answers from the last set published and does not touch the disk, so a file deleted since then
// still counts as readable.
bool SamplerPlugin::isSoundReadable (int index) const
{
    const auto s = soundState (index);
    if (! s.isValid())
        return false;
    const int id = soundIdFor (s);
    if (auto* set = sounds.getUnchecked())
        if (auto* p = findSound (*set, id))
            return p->audio != nullptr;
    return false;
}

// When several voices play the sound, the one in the lowest slot answers, which need not be the
// newest.
float SamplerPlugin::getPlaybackProgress (int index) const
{
    const auto s = soundState (index);
    if (! s.isValid())
        return -1.0f;
    const int id = soundIdFor (s);
    for (int v = 0; v < maxVoices; ++v)
        if (voiceSound[(size_t) v].load() == id)
            return voiceProgress[(size_t) v].load();
    return -1.0f;
}

//==============================================================================
void SamplerPlugin::initialise (const PluginInitialisationInfo& info)
{
    // A copy of an Edit learns its file only after its plug-ins are made, and
    // relative sources resolve against that file.
    juce::StringArray files;
    for (int i = 0; i < getNumSounds(); ++i)
        files.add (getSoundFile (i).getFullPathName());
    if (files != filesRead)
        rebuildSounds();

    rate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    // Voices hold a step worked out for the previous sample rate, so they are dropped rather than
    // carried on at the wrong pitch.
    for (auto& v : voices)
        v.soundId = -1;
    resetPending.store (false);
    prepared = true;
}

const SamplerPlugin::Playable* SamplerPlugin::findSound (const SoundSet& set, int soundId) noexcept
{
    for (auto& s : set.sounds)
        if (s.soundId == soundId)
            return &s;
    return nullptr;
}

// Every sound whose range holds the note takes its own voice, so layered sounds use up the pool
// faster. Voices that are fading out still count as taken.
void SamplerPlugin::startNote (const SoundSet& set, int channel, int note, float velocity) noexcept
{
    for (auto& s : set.sounds)
    {
        if (s.audio == nullptr || note < s.minNote || note > s.maxNote || s.end <= s.first)
            continue;
        // A free voice, else the one that started first.
        Voice* voice = &voices[0];
        for (auto& v : voices)
        {
            if (v.soundId < 0)
            {
                voice = &v;
                break;
            }
            // Reached only while no free voice has turned up; the lowest start count is the oldest
            // voice. Taking it over cuts its sound without a fade.
            if (v.started < voice->started)
                voice = &v;
        }
        voice->soundId = s.soundId;
        voice->note = note;
        voice->channel = channel;
        voice->position = (double) s.first;
        // File frames to advance per output sample. A 48000 Hz file played at 44100 Hz, one octave
        // above its key note, gives 48000 / 44100 * 2, about 2.177.
        voice->step = s.audio->rate / rate * std::exp2 ((note - s.keyNote) / 12.0);
        voice->velocityGain = velocity;
        voice->envelope = 1.0f;
        voice->releasing = false;
        voice->started = ++noteCounter;
    }
}

// Sets a linear fade per sample: 0.01 seconds at 44100 Hz is 441 samples, so the step is 1 / 441.
// The lower bound of one sample keeps the division valid and the step no larger than the full
// envelope.
void SamplerPlugin::releaseVoice (Voice& v) noexcept
{
    v.releasing = true;
    v.releaseStep = (float) (1.0 / juce::jmax (1.0, releaseSeconds * rate));
}

void SamplerPlugin::renderVoices (const SoundSet& set, float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    for (auto& v : voices)
    {
        if (v.soundId < 0)
            continue;
        // Looked up afresh on each call, so new gains and excerpt bounds reach voices that are
        // already sounding. A voice whose sound has left the set, or lost its audio, is freed
        // here.
        const auto* s = findSound (set, v.soundId);
        if (s == nullptr || s->audio == nullptr || s->end <= s->first)
        {
            v.soundId = -1;
            continue;
        }
        const auto& samples = s->audio->samples;
        const float* a = samples.getReadPointer (0);
        const float* b = samples.getNumChannels() > 1 ? samples.getReadPointer (1) : a;
        const juce::int64 first = s->first, last = s->end - 1;
        // Interpolation reaches one frame back and two ahead. Clamping those to the excerpt keeps
        // reads inside the buffer and keeps audio outside the excerpt from leaking in at its
        // edges.
        auto at = [first, last] (const float* src, juce::int64 k) noexcept { return src[juce::jlimit (first, last, k)]; };
        for (int i = 0; i < numSamples; ++i)
        {
            // Tested before reading, because a large step can jump well past the end and a newly
            // shortened excerpt can leave the position beyond it.
            if (v.position >= (double) s->end)
            {
                v.soundId = -1;
                break;
            }
            const auto k = (juce::int64) v.position;
            // The subtraction is done in double before narrowing; a float position would lose its
            // fraction deep into a long file.
            const auto t = (float) (v.position - (double) k);
            const float l = hermite (at (a, k - 1), at (a, k), at (a, k + 1), at (a, k + 2), t);
            const float r = b == a ? l : hermite (at (b, k - 1), at (b, k), at (b, k + 1), at (b, k + 2), t);
            const float g = v.velocityGain * v.envelope;
            // Adds to the buffer, so audio already there and the other voices are kept. With a
            // single output channel only the left side is heard, at the left pan gain.
            left[i] += l * g * s->leftGain;
            if (right != nullptr)
                right[i] += r * g * s->rightGain;
            v.position += v.step;
            if (v.releasing)
            {
                v.envelope -= v.releaseStep;
                if (v.envelope <= 0.0f)
                {
                    v.soundId = -1;
                    break;
                }
            }
        }
    }
}

void SamplerPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (! prepared || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0 || rc.bufferStartSample < 0)
        return;
    auto& buffer = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, buffer.getNumSamples() - rc.bufferStartSample);
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;
    if (resetPending.exchange (false))
        for (auto& v : voices)
            v.soundId = -1;
    // Acts only on the change from playing to stopped, so notes played while the transport is
    // already stopped ring normally. Open-ended sounds are faded as well.
    if (wasPlaying && ! rc.isPlaying)
        for (auto& v : voices)
            if (v.soundId >= 0 && ! v.releasing)
                releaseVoice (v);
    wasPlaying = rc.isPlaying;

    // The scope spans the whole block, so the events and the rendering between them all use the
    // same set.
    const AudioThreadSlot<SoundSet>::ReadScope scope (sounds);
    if (! scope)
        return;
    const auto& set = *scope.get();
    float* left = buffer.getWritePointer (0, rc.bufferStartSample);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, rc.bufferStartSample) : nullptr;

    // Counts the samples already rendered. In a 512-sample block with a note at 100, the old
    // voices fill 0 to 99, the note starts, and the rest is rendered with it, so timing is exact
    // to the sample.
    int done = 0;
    if (rc.bufferForMidiMessages != nullptr)
    {
        for (const auto meta : *rc.bufferForMidiMessages)
        {
            // Positions count from the start of this block's region. An event past the end is held
            // at n, so its note is first heard in the next block.
            const int at = juce::jlimit (0, n, meta.samplePosition);
            if (at > done)
            {
                renderVoices (set, left + done, right != nullptr ? right + done : nullptr, at - done);
                done = at;
            }
            // Read from the bytes: a juce::MidiMessage of a long message allocates.
            if (meta.numBytes < 3)
                continue;
            // The low four bits carry the channel, counted here from 1: 0x93 is a note-on on
            // channel 4.
            const int status = meta.data[0] & 0xf0, channel = (meta.data[0] & 0x0f) + 1;
            const int data1 = meta.data[1] & 0x7f, data2 = meta.data[2] & 0x7f;
            // A note-on with velocity 0 falls through to the branch below, since MIDI treats it as
            // a note-off.
            if (status == 0x90 && data2 > 0)
                startNote (set, channel, data1, (float) data2 / 127.0f);
            else if (status == 0x80 || status == 0x90)
            {
                // Releases every held voice with this note and channel, including repeats of the
                // same note. Open-ended sounds ignore it, while a voice whose sound has gone is
                // released.
                for (auto& v : voices)
                    if (v.soundId >= 0 && ! v.releasing && v.note == data1 && v.channel == channel)
                        if (auto* s = findSound (set, v.soundId); s == nullptr || ! s->openEnded)
                            releaseVoice (v);
            }
            else if (status == 0xb0 && (data1 == 120 || data1 == 123))
            {
                // All sound off cuts at once; all notes off lets them fade.
                for (auto& v : voices)
                    if (v.soundId >= 0)
                    {
                        // Neither controller looks at the channel or at openEnded, so all sounding
                        // voices are affected.
                        if (data1 == 120)
                            v.soundId = -1;
                        else if (! v.releasing)
                            releaseVoice (v);
                    }
            }
        }
    }
    // Renders what follows the last event, or the whole block when there was none.
    renderVoices (set, left + done, right != nullptr ? right + done : nullptr, n - done);

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto& v = voices[i];
        const auto* s = v.soundId >= 0 ? findSound (set, v.soundId) : nullptr;
        if (s == nullptr)
        {
            voiceSound[i].store (-1);
            continue;
        }
        const double span = (double) (s->end - s->first);
        // The progress is stored before the id, so a reader that finds a newly stored id also
        // finds a position written for it. The clamp matters when an excerpt is moved under a
        // playing voice, which can leave its position outside the new bounds.
        voiceProgress[i].store (span > 0 ? (float) juce::jlimit (0.0, 1.0, (v.position - (double) s->first) / span) : 0.0f);
        voiceSound[i].store (v.soundId);
    }
}

} // namespace daw
