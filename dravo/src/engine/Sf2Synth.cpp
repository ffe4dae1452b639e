/*
 * Plays a SoundFont bank held in memory by giving FluidSynth file callbacks that read from a
 * memory block instead of a disk. loadFromMemory copies the bank into bytes, build creates
 * settings, synthesiser and loader around it, and the preset names are then collected into a map.
 * setOutput runs build again from the same bytes when the sample rate changes. Note, controller
 * and render calls go to channel 0 and do nothing until isLoaded is true, so a bank has to be
 * loaded before a preset is selected or a note is played.
 */
#include "engine/Sf2Synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

/** A preset name as the sound font stores it: at most 20 bytes of 8-bit text,
    read byte by byte, since a font's bytes are not necessarily UTF-8 and a
    malformed sequence must not reach JUCE's UTF-8 conversion. */
static juce::String presetNameText (const char* name)
{
    juce::String text;
    if (name == nullptr)
        return text;
    // The limit of 20 ends the loop even when a name fills its field without a terminator. Going
    // through unsigned char keeps high bytes positive: 0xE9 becomes character 233 rather than a
    // negative value.
    for (int i = 0; i < 20 && name[i] != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (unsigned char) name[i]);
    return text.trimEnd();
}

namespace
{
// FluidSynth loads a bank through file callbacks; these serve it from memory.
// The "file name" handed to the loader carries the address and the size.
struct MemoryFile
{
    const char* data;
    fluid_long_long_t size;
    fluid_long_long_t position;
};

// Opens a bank by parsing the address and size back out of the name that build prints. The format
// must stay in step with the one in build; a name that does not yield both numbers returns null,
// which tells the loader that the open failed. The handle only points at the bank bytes and does
// not own them.
void* memOpen (const char* name)
{
    unsigned long long address = 0, size = 0;
    if (name == nullptr || std::sscanf (name, "dravo-memory:%llx:%llu", &address, &size) != 2)
        return nullptr;
    return new MemoryFile { reinterpret_cast<const char*> (static_cast<std::uintptr_t> (address)),
                            static_cast<fluid_long_long_t> (size), 0 };
}

int memRead (void* buf, fluid_long_long_t count, void* handle)
{
    auto* f = static_cast<MemoryFile*> (handle);
    // A read that would pass the end fails whole and leaves the position alone: with size 100 and
    // position 96, a count of 8 gives 104 and is refused, while a count of 4 succeeds.
    if (count < 0 || f->position + count > f->size)
        return FLUID_FAILED;
    std::memcpy (buf, f->data + f->position, static_cast<size_t> (count));
    f->position += count;
    return FLUID_OK;
}

int memSeek (void* handle, fluid_long_long_t offset, int origin)
{
    auto* f = static_cast<MemoryFile*> (handle);
    fluid_long_long_t target = offset;
    if (origin == SEEK_CUR)
        target = f->position + offset;
    else if (origin == SEEK_END)
        target = f->size + offset;
    // The end itself is a valid target, so SEEK_END with offset 0 works; with size 100, offset -4
    // from the end lands on 96. An origin other than SEEK_CUR and SEEK_END is taken as counting
    // from the start.
    if (target < 0 || target > f->size)
        return FLUID_FAILED;
    f->position = target;
    return FLUID_OK;
}

fluid_long_long_t memTell (void* handle)
{
    return static_cast<MemoryFile*> (handle)->position;
}

int memClose (void* handle)
{
    delete static_cast<MemoryFile*> (handle);
    return FLUID_OK;
}

void silenceLog()
{
    // The log handlers belong to the whole library, not to one synthesiser, so the static
    // initialiser installs them once however many players are created. A null handler drops the
    // messages of that level.
    static const bool done = [] {
        for (int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function (level, nullptr, nullptr);
        return true;
    }();
    (void) done;
}

fluid_synth_t* fs (void* p) noexcept { return static_cast<fluid_synth_t*> (p); }
} // namespace

Sf2Synth::Sf2Synth() { silenceLog(); }

Sf2Synth::~Sf2Synth() { close(); }

void Sf2Synth::destroy()
{
    // The synthesiser was created from the settings, so it goes first. Clearing the pointers and
    // the id makes a second call harmless and turns isLoaded false; bytes and presets stay,
    // because build calls this before it parses the same bytes again.
    if (synth != nullptr)
        delete_fluid_synth (fs (synth));
    if (settings != nullptr)
        delete_fluid_settings (static_cast<fluid_settings_t*> (settings));
    synth = nullptr;
    settings = nullptr;
    soundFontId = -1;
}

void Sf2Synth::close()
{
    destroy();
    bytes.reset();
    presets.clear();
}

namespace
{
// The library's own gain: what makes the factory presets' General MIDI
// programs play about as loud as the synth's and the drum machine's presets
// (at FluidSynth's default of 0.2 they lie some 20 dB below them).
constexpr double outputGain = 2.0;
} // namespace

// Creates a fresh synthesiser for the bank in bytes. Each object is stored in its member as soon
// as it exists, so after a false return the caller can release a half-built state with destroy or
// close.
bool Sf2Synth::build (int sampleRate)
{
    destroy();
    rate = sampleRate > 0 ? sampleRate : 44100;

    auto* s = new_fluid_settings();
    if (s == nullptr)
        return false;
    settings = s;
    fluid_settings_setnum (s, "synth.sample-rate", static_cast<double> (rate));
    fluid_settings_setint (s, "synth.reverb.active", 0);
    fluid_settings_setint (s, "synth.chorus.active", 0);
    fluid_settings_setint (s, "synth.threadsafe-api", 0);
    fluid_settings_setint (s, "synth.cpu-cores", 1);
    fluid_settings_setint (s, "synth.polyphony", 256);
    fluid_settings_setint (s, "synth.dynamic-sample-loading", 0);
    fluid_settings_setnum (s, "synth.gain", outputGain);

    auto* sy = new_fluid_synth (s);
    if (sy == nullptr)
        return false;
    synth = sy;

    auto* loader = new_fluid_defsfloader (s);
    if (loader == nullptr)
        return false;
    fluid_sfloader_set_callbacks (loader, memOpen, memRead, memSeek, memTell, memClose);
    // From here the synthesiser owns the loader and deletes it, which is why destroy has no step
    // for it.
    fluid_synth_add_sfloader (sy, loader);

    // The longest name needs 13 characters of prefix, 16 hex digits, a colon, 20 decimal digits
    // and the terminator, 51 in all, so it is not cut off.
    char name[96];
    std::snprintf (name, sizeof (name), "dravo-memory:%llx:%llu",
                   static_cast<unsigned long long> (reinterpret_cast<std::uintptr_t> (bytes.getData())),
                   static_cast<unsigned long long> (bytes.getSize()));

    const int id = fluid_synth_sfload (sy, name, 0);
    if (id == FLUID_FAILED)
        return false;
    soundFontId = id;
    return true;
}

bool Sf2Synth::loadFromMemory (const void* data, size_t size, int sampleRate)
{
    close();
    if (data == nullptr || size == 0)
        return false;

    bytes.replaceAll (data, size);
    if (! build (sampleRate))
    {
        close();
        return false;
    }

    if (auto* font = fluid_synth_get_sfont_by_id (fs (synth), soundFontId))
    {
        fluid_sfont_iteration_start (font);
        while (auto* preset = fluid_sfont_iteration_next (font))
        {
            const char* presetName = fluid_preset_get_name (preset);
            // The key is the (bank, program) pair that hasPreset looks up. If a bank lists the
            // same pair twice, the later name replaces the earlier one.
            presets[{ fluid_preset_get_banknum (preset), fluid_preset_get_num (preset) }] = presetNameText (presetName);
        }
    }
    return true;
}

void Sf2Synth::setOutput (int sampleRate)
{
    // An unchanged rate returns early, so sounding notes survive. A rebuild starts from a new
    // synthesiser: the selected preset, controller values and a limit given to setMaxVoices are
    // not carried over.
    if (! isLoaded() || sampleRate == rate || sampleRate <= 0)
        return;
    if (! build (sampleRate))
        destroy();
}

std::pair<int, int> Sf2Synth::setBankPreset (int bank, int program)
{
    if (! isLoaded())
        return { -1, -1 };

    int useBank = bank;
    // The map is checked before the library is called, so a missing pair leaves the selection
    // untouched. If (8, 5) is absent but (0, 5) exists, the result is {0, 5}.
    if (! hasPreset (bank, program))
    {
        if (! hasPreset (0, program))
            return { -1, -1 };
        useBank = 0;
    }

    if (fluid_synth_program_select (fs (synth), 0, soundFontId, useBank, program) != FLUID_OK)
        return { -1, -1 };
    return { useBank, program };
}

void Sf2Synth::renderPlanar (float* left, float* right, int frames) noexcept
{
    // Without a loaded bank both buffers keep their previous contents; they are not cleared. Each
    // channel is written from offset 0 with a stride of 1.
    if (isLoaded() && frames > 0)
        fluid_synth_write_float (fs (synth), frames, left, 0, 1, right, 0, 1);
}

void Sf2Synth::noteOn (int key, float velocity) noexcept
{
    if (! isLoaded())
        return;
    // Adding 0.5 rounds to the nearest step: 0.5 gives 63.5 + 0.5 = 64. The lower limit is 1
    // because a MIDI note-on with velocity 0 means note-off, so a very soft note still sounds.
    const int v = std::clamp (static_cast<int> (velocity * 127.0f + 0.5f), 1, 127);
    fluid_synth_noteon (fs (synth), 0, key, v);
}

void Sf2Synth::noteOff (int key) noexcept
{
    if (isLoaded())
        fluid_synth_noteoff (fs (synth), 0, key);
}

void Sf2Synth::setSustain (bool down) noexcept
{
    if (isLoaded())
        fluid_synth_cc (fs (synth), 0, 64, down ? 127 : 0);
}

void Sf2Synth::setPitchWheel (int value) noexcept
{
    // The wheel is a 14-bit MIDI value with its centre at 8192; values outside the range are
    // limited rather than refused.
    if (isLoaded())
        fluid_synth_pitch_bend (fs (synth), 0, std::clamp (value, 0, 16383));
}

void Sf2Synth::soundsOffAll() noexcept
{
    if (isLoaded())
        fluid_synth_all_sounds_off (fs (synth), 0);
}

void Sf2Synth::reset() noexcept
{
    if (! isLoaded())
        return;

    // FluidSynth kills voices at its next render; a reset in between would
    // turn voices that were just cut back into releasing ones, so the cut is
    // repeated after the reset.
    fluid_synth_system_reset (fs (synth));
    // Channel -1 addresses every channel, unlike soundsOffAll, which cuts channel 0.
    fluid_synth_all_sounds_off (fs (synth), -1);
}

void Sf2Synth::setMaxVoices (int count) noexcept
{
    if (isLoaded() && count > 0)
        fluid_synth_set_polyphony (fs (synth), count);
}

juce::String Sf2Synth::getPresetName (int bank, int program) const
{
    const auto it = presets.find ({ bank, program });
    return it != presets.end() ? it->second : juce::String();
}
