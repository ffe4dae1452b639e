/*
 * Lays out and drives the editors of the delay and the reverb, and draws the reverb's room. Timers
 * do the following: the delay editor recomputes a synced length on its ticks, the room display
 * reads the track's level and retraces its rays, and the reverb editor copies the mode parameter
 * to its freeze switch. Attachments tie the knobs and sliders to the plugin's values. The plugin
 * may go before its editor, so the code that reaches it checks a flag first, and detachAll stops
 * the timers and lets go of the plugin.
 */
#include "core/DelayReverbEditors.h"

#include "daw/model/Edit.h"
#include "daw/model/TempoSequence.h"
#include "daw/model/Track.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/playback/TransportControl.h"

#include <cmath>

namespace zorvi::editors
{
namespace
{
constexpr juce::uint32 delayAccent = 0xffff00e5, reverbAccent = 0xff00e5ff;
} // namespace

//==============================================================================
const std::array<double, 14>& DelayEditor::getBeatSubdivisions()
{
    // A dotted value is 1.5 times the plain one and a triplet two thirds of it: 1/4d is 0.375 and
    // 1/4t is 1/6. The order has to match the names given to the selector in the constructor,
    // where entry 0 here belongs to id 2.
    static const std::array<double, 14> values { 1.0, 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0,
                                                 0.1875, 0.125, 1.0 / 12.0, 0.09375, 0.0625, 1.0 / 24.0, 0.03125 };
    return values;
}

int DelayEditor::syncedLengthMs (int syncId, double bpm) noexcept
{
    if (syncId < 2 || syncId > 15)
        return 1;
    // Written as a negation so that a NaN tempo lands here too, as well as zero and negative ones.
    if (! (bpm > 0.0))
        return daw::DelayPlugin::maxLengthMs;
    // A hair over, so that a length the tempo makes whole (1800 ms for a dotted
    // half at 100 bpm) is not cut to the millisecond below by rounding.
    const double ms = (60.0 / bpm) * (getBeatSubdivisions()[(size_t) (syncId - 2)] * 4.0) * 1000.0 + 1.0e-6;
    // Compared as a double before the cast, because a very slow tempo could give a length that
    // does not fit an int. A whole note at 100 bpm is 2400 ms and ends here.
    if (ms >= (double) daw::DelayPlugin::maxLengthMs)
        return daw::DelayPlugin::maxLengthMs;
    // A quarter at 120 bpm gives 0.5 s * (0.25 * 4) = 500 ms; a 1/32 gives 62.5 ms, cut to 62.
    return juce::jmax (1, (int) ms);
}

DelayEditor::DelayEditor (daw::DelayPlugin& p)
    : BuiltInEditor (p, juce::Colour (delayAccent)),
      delay (p),
      feedbackAttachment (p.feedbackDb, feedback.slider),
      mixAttachment (p.mixProportion, mix.slider),
      lengthAttachment (p.lengthMs, delayTime.slider)
{
    setSize (400, 280);
    syncLabel.setText ("SYNC", juce::dontSendNotification);
    syncLabel.setJustificationType (juce::Justification::centredLeft);
    syncLabel.setFont (juce::Font (10.0f));
    syncLabel.setColour (juce::Label::textColourId, juce::Colour (palette::muted));
    const char* names[] = { "Off", "1/1", "1/2d", "1/2", "1/2t", "1/4d", "1/4", "1/4t",
                            "1/8d", "1/8", "1/8t", "1/16d", "1/16", "1/16t", "1/32" };
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected". "Off" is therefore 1
    // and the note values are 2 to 15, the range syncedLengthMs accepts.
    for (int i = 0; i < 15; ++i)
        syncSelector.addItem (names[i], i + 1);
    syncSelector.setSelectedId (1, juce::dontSendNotification);
    syncSelector.onChange = [this] { updateDelayFromSync(); };
    for (auto* c : std::initializer_list<juce::Component*> { &feedback, &mix, &delayTime, &syncLabel, &syncSelector })
        addAndMakeVisible (*c);
    watchPlugin();
    startTimerHz (15);
}

DelayEditor::~DelayEditor() { stopTimer(); }

void DelayEditor::resized()
{
    auto a = innerArea (*this);
    const int W = a.getWidth();
    auto top = a.removeFromTop (2 * a.getHeight() / 3);
    feedback.setBounds (top.removeFromLeft (W / 2));
    mix.setBounds (top);
    a.removeFromTop (juce::jmin (4, a.getHeight()));
    auto row = a.removeFromTop (juce::jmin (20, a.getHeight()));
    const int labelWidth = juce::jmin (40, W);
    syncLabel.setBounds (row.removeFromLeft (labelWidth));
    syncSelector.setBounds (row.removeFromLeft (juce::jmin (80, W - labelWidth)));
    a.removeFromTop (juce::jmin (4, a.getHeight()));
    delayTime.setBounds (a);
}

// Called both by the selector and by the timer, so it has to be fit to run again with nothing
// changed. Choice 1 gives the slider back and leaves the stored length as it was.
void DelayEditor::updateDelayFromSync()
{
    const int id = syncSelector.getSelectedId();
    delayTime.setVisible (id < 2);
    delayTime.setEnabled (id < 2);
    // The selector reaches the delay itself: not once the delay has gone.
    if (id < 2 || ! pluginAlive)
        return;
    // Stands in when the edit has no transport to give a position.
    double bpm = 120.0;
    if (auto* transport = delay.edit.getTransportControl())
        bpm = delay.edit.getTempoSequence().getBpmAt (transport->getPosition());
    writeCached (delay.lengthMs, syncedLengthMs (id, bpm));
}

void DelayEditor::timerCallback()
{
    if (! pluginAlive)
        return;
    const int id = syncSelector.getSelectedId();
    // lastSyncId starts at 0, which is no id in the list, so the first tick brings the slider in
    // line with the selector.
    if (id != lastSyncId)
    {
        lastSyncId = id;
        updateDelayFromSync();
    }
    else if (id >= 2)
    {
        // The choice is the same but the tempo may not be: it is read at the transport's position,
        // so the length follows tempo changes during playback.
        updateDelayFromSync();
    }
}

void DelayEditor::detachAll()
{
    stopTimer();
    feedbackAttachment.detach();
    mixAttachment.detach();
    lengthAttachment.detach();
}

//==============================================================================
ReverbRoomDisplay::ReverbRoomDisplay (daw::ReverbPlugin& p) : plugin (p)
{
    setOpaque (false);
    // One slot for each ray computeRays can add. Clearing a vector keeps its storage, so the
    // refill on each tick does not allocate this list again.
    rays.reserve (7);
    startTimerHz (30);
}

ReverbRoomDisplay::~ReverbRoomDisplay()
{
    stopTimer();
    letGoOfMeter();
}

void ReverbRoomDisplay::letGoOfMeter()
{
    // measurer points into the meter plugin and dangles once that is deleted, so the weak
    // reference has to be checked before the call. Both pointers are null afterwards, which makes
    // a second call harmless, as when the destructor follows freeze.
    if (measurer != nullptr && meterPlugin != nullptr)
        measurer->removeClient (levelClient);
    measurer = nullptr;
    meterPlugin = nullptr;
}

void ReverbRoomDisplay::freeze()
{
    alive = false;
    stopTimer();
    letGoOfMeter();
}

void ReverbRoomDisplay::timerCallback()
{
    if (! alive)
        return;
    if (measurer != nullptr && meterPlugin == nullptr)
        measurer = nullptr; // the meter went with its track
    // Tried again on every tick until the reverb sits on an audio track with a meter that accepts
    // the client.
    if (measurer == nullptr)
        if (auto* track = dynamic_cast<daw::AudioTrack*> (plugin.getOwnerTrack()))
            if (auto* meter = daw::getLevelMeterPlugin (*track))
                if (meter->measurer.addClient (levelClient))
                {
                    meterPlugin = meter;
                    measurer = &meter->measurer;
                }
    if (measurer != nullptr)
    {
        // Takes the louder of the first two channels. Reading clears the value, so each tick sees
        // the peak since the last one.
        const float dB = juce::jmax (levelClient.getAndClearAudioLevel (0).dB, levelClient.getAndClearAudioLevel (1).dB);
        // Maps -60..0 dB onto 0..1, so -30 dB gives 0.5.
        const float target = juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
        // Closes 30% of the gap per tick: from 0 towards 1 the level goes 0.3, 0.51, 0.657.
        level += 0.3f * (target - level);
    }
    // Settings glide by 12% of the gap per tick, so a jump of a knob shows as a smooth change in
    // the picture.
    auto ease = [] (float& s, const daw::AutomatableParameter::Ptr& p) { s += 0.12f * (p->getCurrentValue() - s); };
    ease (smoothedRoomSize, plugin.roomSize);
    ease (smoothedDamp, plugin.damping);
    ease (smoothedWet, plugin.wetLevel);
    ease (smoothedDry, plugin.dryLevel);
    ease (smoothedWidth, plugin.width);
    if (level > 0.01f)
    {
        wavePhase += 0.05;
        // The phase counts whole cycles of the sine in computeRays, so dropping the whole part
        // does not make the picture jump.
        if (wavePhase > 1000.0)
            wavePhase = std::fmod (wavePhase, 1.0);
    }
    computeRays();
    repaint();
}

// Works in a unit square with y pointing down, and paint scales the result to the room. The source
// sits at (0.5, 0.9), near the bottom wall.
void ReverbRoomDisplay::computeRays()
{
    rays.clear();
    if (level < 0.005f)
        return;
    // Half the opening of the fan: 5 degrees at width 0, 42.5 at 0.5 and 80 at 1.
    const double spread = juce::degreesToRadians (smoothedWidth * 75.0 + 5.0);
    // The share of strength kept at each bounce, from 1 with no damping down to 0.3 at full
    // damping.
    const float decay = 1.0f - 0.7f * smoothedDamp;
    for (int i = 0; i < 7; ++i)
    {
        // Ray 0 leaves at -spread, ray 3 straight up and ray 6 at +spread.
        const double theta = -spread + 2.0 * spread * i / 6.0;
        double px = 0.5, py = 0.9, dx = std::sin (theta), dy = -std::cos (theta);
        float strength = 1.0f;
        double travelled = 0.0;
        Ray ray;
        for (int s = 0; s < 6; ++s)
        {
            double nearest = 1.0e9, nx = 0, ny = 0;
            auto consider = [&] (double distance, double normalX, double normalY) {
                // The small minimum passes over a wall the ray is already standing on.
                if (distance > 0.0001 && distance < nearest)
                {
                    nearest = distance;
                    nx = normalX;
                    ny = normalY;
                }
            };
            // Tests just the wall the ray is heading for on each axis. A component near zero is
            // left out, as for the middle ray, whose dx is 0 and would divide by zero. That ray
            // finds the top wall at 0.9 and hits it at (0.5, 0).
            if (dx < -0.000001)
                consider ((0.0 - px) / dx, -1.0, 0.0);
            else if (dx > 0.000001)
                consider ((1.0 - px) / dx, 1.0, 0.0);
            if (dy < -0.000001)
                consider ((0.0 - py) / dy, 0.0, -1.0);
            else if (dy > 0.000001)
                consider ((1.0 - py) / dy, 0.0, 1.0);
            if (nearest >= 1.0e9)
                break;
            const double hx = px + nearest * dx, hy = py + nearest * dy;
            const double length = nearest * std::hypot (dx, dy);
            // The sine lies between 0 and 1 here and is taken at the middle of the segment. Its
            // argument grows with the distance and falls with the phase, so the bright bands
            // travel away from the source.
            const float brightness = strength * level * smoothedWet
                                     * (0.5f + 0.5f * (float) std::sin (8.0 * (travelled + length / 2.0) - juce::MathConstants<double>::twoPi * wavePhase));
            if (brightness < 0.02f)
                break;
            ray.segments.push_back ({ (float) px, (float) py, (float) hx, (float) hy, brightness });
            strength *= decay;
            // Mirrors the direction at the wall, d - 2(d.n)n: at the top wall, with normal (0,
            // -1), a dy of -0.8 turns into 0.8 and dx stays.
            const double dot = dx * nx + dy * ny;
            dx -= 2.0 * dot * nx;
            dy -= 2.0 * dot * ny;
            travelled += length;
            px = hx;
            py = hy;
            // At full damping the strength runs 1, 0.3, 0.09, 0.027, 0.0081, so the ray ends after
            // four segments at the latest.
            if (strength < 0.02f)
                break;
        }
        if (! ray.segments.empty())
            rays.push_back (std::move (ray));
    }
}

void ReverbRoomDisplay::paint (juce::Graphics& g)
{
    const juce::Colour accent (reverbAccent);
    const auto p = reducedNonNegative (getLocalBounds(), 2);
    panel (g, p, 4.0f, accent);
    const float L = p.getX() + 8, T = p.getY() + 6, IW = juce::jmax (0.0f, p.getWidth() - 16), IH = juce::jmax (0.0f, p.getHeight() - 12);
    // The room fills 30% to 90% of the inner area on each axis: 60% at size 0.5.
    const float k = 0.3f + 0.6f * smoothedRoomSize;
    const juce::Rectangle<float> room (L + (IW - IW * k) / 2, T + (IH - IH * k) / 2, IW * k, IH * k);
    g.setColour (accent.withAlpha (0.08f));
    g.drawRoundedRectangle (room, 2.0f, 6.0f);
    g.setColour (accent.withAlpha (0.4f));
    g.drawRoundedRectangle (room, 2.0f, 1.0f);
    g.setColour (juce::Colour (palette::grid));
    for (float f : { 0.25f, 0.5f, 0.75f })
    {
        const float x = room.getX() + f * room.getWidth(), y = room.getY() + f * room.getHeight();
        g.drawLine (x, room.getY(), x, room.getBottom(), 0.5f);
        g.drawLine (room.getX(), y, room.getRight(), y, 0.5f);
    }
    for (const auto& ray : rays)
        for (const auto& s : ray.segments)
        {
            const juce::Line<float> line (room.getX() + s.startX * room.getWidth(), room.getY() + s.startY * room.getHeight(),
                                          room.getX() + s.endX * room.getWidth(), room.getY() + s.endY * room.getHeight());
            g.setColour (accent.withAlpha (juce::jlimit (0.0f, 1.0f, s.intensity * 0.12f)));
            g.drawLine (line, 5.0f);
            g.setColour (accent.withAlpha (juce::jlimit (0.0f, 1.0f, s.intensity * 0.8f)));
            g.drawLine (line, 1.5f);
        }
    const float c = level * (0.3f + 0.7f * smoothedDry);
    // The 0.9 has to agree with the starting point in computeRays, or the rays would not leave
    // from the disc.
    const juce::Point<float> source (room.getCentreX(), room.getY() + 0.9f * room.getHeight());
    const std::pair<float, float> discs[] = { { 20.0f, 0.08f }, { 8.0f, 0.4f }, { 4.0f, 0.9f } };
    for (auto [diameter, alpha] : discs)
    {
        g.setColour (accent.withAlpha (juce::jlimit (0.0f, 1.0f, c * alpha)));
        g.fillEllipse (source.x - diameter / 2, source.y - diameter / 2, diameter, diameter);
    }
    g.setFont (10.0f);
    g.setColour (juce::Colour (palette::muted).withAlpha (0.5f));
    g.drawText ("ROOM", juce::Rectangle<float> (L, T, 40, 14), juce::Justification::centredLeft);
}

//==============================================================================
const std::array<ReverbEditor::Preset, 6>& ReverbEditor::reverbPresets()
{
    // The numbers follow the fields of Preset: room size, damping, wet, dry, width.
    static const std::array<Preset, 6> presets { { { "Small Room", 0.3f, 0.6f, 0.4f, 0.8f, 0.5f },
                                                   { "Medium Room", 0.5f, 0.5f, 0.5f, 0.7f, 0.7f },
                                                   { "Large Hall", 0.75f, 0.4f, 0.6f, 0.6f, 0.9f },
                                                   { "Cathedral", 0.95f, 0.3f, 0.7f, 0.5f, 1.0f },
                                                   { "Plate", 0.5f, 0.7f, 0.55f, 0.65f, 0.8f },
                                                   { "Ambient", 0.85f, 0.2f, 0.8f, 0.4f, 1.0f } } };
    return presets;
}

ReverbEditor::ReverbEditor (daw::ReverbPlugin& p)
    : BuiltInEditor (p, juce::Colour (reverbAccent)),
      display (p),
      reverb (p),
      modeParameter (p.mode),
      roomSizeAttachment (p.roomSize, roomSize.slider),
      dampAttachment (p.damping, damp.slider),
      wetAttachment (p.wetLevel, wet.slider),
      dryAttachment (p.dryLevel, dry.slider),
      widthAttachment (p.width, width.slider)
{
    setSize (500, 480);
    for (auto* k : { &roomSize, &damp, &wet, &dry, &width })
        k->labelBelow = true;
    freeze.button.setToggleState (modeParameter->getCurrentValue() >= 0.5f, juce::dontSendNotification);
    modeParameter->addListener (this);
    freeze.button.onClick = [this] {
        if (pluginAlive)
            modeParameter->setParameter (freeze.button.getToggleState() ? 1.0f : 0.0f, juce::sendNotificationSync);
    };
    preset.label.setVisible (false);
    preset.comboBox.setTextWhenNothingSelected ("Preset");
    // Ids start at 1, and applyPreset subtracts 1 to find the row.
    int id = 1;
    for (const auto& pr : reverbPresets())
        preset.comboBox.addItem (pr.name, id++);
    preset.comboBox.onChange = [this] { applyPreset (preset.comboBox.getSelectedId()); };
    addAndMakeVisible (display);
    addAndMakeVisible (freeze);
    addAndMakeVisible (preset);
    for (auto* k : { &roomSize, &damp, &wet, &dry, &width })
        addAndMakeVisible (*k);
    watchPlugin();
    startTimerHz (30);
}

ReverbEditor::~ReverbEditor()
{
    stopTimer();
    if (pluginAlive)
        modeParameter->removeListener (this);
}

void ReverbEditor::applyPreset (int id)
{
    // Id 0, which the combo box gives with nothing selected, is turned away here. The mode
    // parameter is no part of a preset, so freeze stays as it is.
    if (! pluginAlive || id < 1 || id > (int) reverbPresets().size())
        return;
    const auto& pr = reverbPresets()[(size_t) (id - 1)];
    reverb.roomSize->setParameter (pr.roomSize, juce::sendNotificationSync);
    reverb.damping->setParameter (pr.damping, juce::sendNotificationSync);
    reverb.wetLevel->setParameter (pr.wet, juce::sendNotificationSync);
    reverb.dryLevel->setParameter (pr.dry, juce::sendNotificationSync);
    reverb.width->setParameter (pr.width, juce::sendNotificationSync);
}

void ReverbEditor::resized()
{
    auto a = innerArea (*this);
    const int W = a.getWidth();
    display.setBounds (a.removeFromTop (juce::jmin (160, a.getHeight())));
    a.removeFromTop (juce::jmin (8, a.getHeight()));
    auto row = a.removeFromTop (juce::jmin (36, a.getHeight()));
    freeze.setBounds (row.removeFromRight (juce::jmin (120, W)).withSizeKeepingCentre (120, 28));
    preset.setBounds (row.withSizeKeepingCentre (300, 36));
    a.removeFromTop (juce::jmin (16, a.getHeight()));
    const int w = W / 5;
    for (auto* k : { &roomSize, &damp, &wet, &dry })
        k->setBounds (a.removeFromLeft (w));
    // The last knob takes what the division left over: a width of 483 gives four knobs of 96 and
    // one of 99.
    width.setBounds (a);
}

void ReverbEditor::timerCallback()
{
    // The listener callbacks just set the flag, and the button is touched here on the timer. The
    // flag is cleared before the value is read, so a change arriving in between is picked up on
    // the next tick.
    if (! pluginAlive || ! freezeChanged.exchange (false))
        return;
    const bool on = modeParameter->getCurrentValue() >= 0.5f;
    if (freeze.button.getToggleState() != on)
        freeze.button.setToggleState (on, juce::dontSendNotification);
}

void ReverbEditor::detachAll()
{
    stopTimer();
    // The display has its own timer and its own hold on the track's meter, so it has to be stopped
    // as well.
    display.freeze();
    modeParameter->removeListener (this);
    for (auto* a : { &roomSizeAttachment, &dampAttachment, &wetAttachment, &dryAttachment, &widthAttachment })
        a->detach();
}
} // namespace zorvi::editors
