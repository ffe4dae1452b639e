#!/usr/bin/env python3
"""Writes factory_presets.json, the instrument's 227 factory presets.

The names, the sampler rows, the drum kit numbers and the three fully listed
synth rows (Init Pad, Digital Sweep, FM Bell) are fixed; everything else (the
sound of the other synth presets and most tags) was authored here once. Run it
from this folder after changing a preset:  python3 make_factory_presets.py
The output is committed; the build embeds it as it stands.
"""
import json
import re
import sys

# fmt: off
SYNTH_A = ["Init Pad", "Warm Pad", "Deep Pad", "Shimmer Pad", "Dark Pad", "Analog Pad", "Choir Pad", "Ice Pad", "Classic Lead", "Supersaw Lead", "Acid Lead", "Screaming Lead", "Soft Lead", "Portamento Lead", "Sub Bass", "Acid Bass", "Vorsk Bass", "Wobble Bass", "Fat Bass", "Rubber Bass", "Bright Pluck", "Soft Pluck", "Trance Pluck", "Bell Pluck", "Dark Pluck", "Vintage Keys", "Dreamy Keys", "Electric Keys", "Organ Keys", "Crystal Keys", "Synth Arp", "Pluck Arp", "Dark Arp", "Glitter Arp", "Noise Sweep", "Wind Texture", "Glitch Texture", "Rising FX", "Synth Brass", "Vintage Strings", "Ensemble", "French Horn", "Growl Bass", "Laser Lead", "Hard Stab", "Siren Lead", "Cloud Pad", "Ocean Pad", "Starlight", "Void Pad"]
DRUM_NAMES = ["Dubstep Riddim A", "Dubstep Riddim B", "Dubstep Heavy", "PsyTrance A", "PsyTrance B", "PsyTrance Dark", "Tech House A", "Tech House B", "Minimal Tech", "Zuduvudav Hard", "Zuduvudav Layered", "Zuduvudav Tight", "Zuduvudav Pitched", "Zuduvudav Dark", "Zuduvudav Foley", "Zuduvudav Processed", "Zuduvudav Preshifted", "World Percussion A", "World Percussion B", "Indian Tabla", "Bongo Kit", "Middle Eastern", "Glitch Circuit", "Glitch Insects", "Glitch Tronik", "Glitch Warped", "Foley Kit A", "Foley Kit B", "Glass & Impact", "Foley Percussion", "Experimental", "Hybrid Electronic", "Organic Electronic", "Hybrid Dubstep", "Hybrid World", "Festival", "Cross-Genre Mix", "Cinematic Dark", "Cinematic Epic", "Lo-fi Beats", "Trap Kit", "Dark Trap", "DnB Roller", "DnB Neurofunk", "IDM", "Ambient Textures", "Percussion Only", "Starter Kit", "Essentials", "All FX"]
SAMPLER_NAMES = ["Stereo Grand", "Bright Grand", "Electric Grand", "Honky-Tonk", "Tine Electric Piano", "FM Electric Piano", "Harpsichord", "Clavinet", "Piano & Strings", "Bell Piano", "Celeste", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer", "Tonewheel Organ", "Percussive Organ", "Rock Organ", "Pipe Organ", "Reed Organ", "Accordion", "Harmonica", "Bandoneon", "Nylon Guitar", "Steel Guitar", "Jazz Guitar", "Clean Guitar", "Muted Guitar", "Overdrive Guitar", "Distortion Guitar", "Guitar Harmonics", "Ukulele", "12-String Guitar", "Mandolin", "Funk Guitar", "Acoustic Bass", "Finger Bass", "Pick Bass", "Fretless Bass", "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2", "Techno Bass", "Violin", "Viola", "Cello", "Double Bass", "Strings Tremolo", "Pizzicato Strings", "Orchestral Harp", "Timpani", "Fiddle", "Strings Fast", "Strings Slow", "Synth Strings 1", "Synth Strings 2", "Concert Choir", "Voice Oohs", "Synth Voice", "Orchestra Hit", "Orchestra Pad", "Full Orchestra", "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horns", "Brass Section", "Synth Brass 1", "Synth Brass 2", "Solo French Horn", "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle Blow", "Shakuhachi", "Irish Tin Whistle", "Ocarina", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipes", "Shenai", "Steel Drums", "Taiko Drum", "Melodic Tom", "Synth Drum"]
SYNTH_B = ["Digital Sweep", "Metallic Bells", "Growl Bass", "Vocal Pad", "Organ Classic", "Bitcrush Lead", "AM Tremolo Strings", "Distorted Pad", "FM Bell", "FM Piano", "FM Metallic", "FM Bass", "FM Pad", "FM Brass", "FM Chime", "FM Growl", "Evolving Pad", "Stereo Pulse", "Detuned Drift", "Double Wobble", "Shimmer Keys", "Breathing Strings", "Living Bell", "Alien Texture", "FM Sweep Pad"]
SAMPLER_VALUES = [(0, 0, 0.8, 0.3), (1, 0, 0.8, 0.25), (2, 0, 0.8, 0.2), (3, 0, 0.85, 0.15), (4, 0, 0.8, 0.25), (5, 0, 0.8, 0.2), (6, 0, 0.8, 0.3), (7, 0, 0.8, 0.1), (0, 11, 0.75, 0.45), (0, 12, 0.75, 0.4), (8, 0, 0.75, 0.4), (9, 0, 0.7, 0.35), (10, 0, 0.7, 0.4), (11, 0, 0.8, 0.35), (12, 0, 0.8, 0.25), (13, 0, 0.8, 0.2), (14, 0, 0.75, 0.5), (15, 0, 0.8, 0.3), (16, 0, 0.8, 0.2), (17, 0, 0.8, 0.2), (18, 0, 0.8, 0.15), (19, 0, 0.75, 0.6), (20, 0, 0.8, 0.3), (21, 0, 0.8, 0.2), (22, 0, 0.8, 0.15), (23, 0, 0.8, 0.25), (24, 0, 0.8, 0.2), (25, 0, 0.8, 0.2), (26, 0, 0.8, 0.25), (27, 0, 0.8, 0.15), (28, 0, 0.8, 0.1), (29, 0, 0.8, 0.15), (30, 0, 0.75, 0.1), (31, 0, 0.75, 0.35), (24, 8, 0.8, 0.15), (25, 8, 0.8, 0.25), (25, 16, 0.8, 0.2), (28, 8, 0.8, 0.1), (32, 0, 0.85, 0.15), (33, 0, 0.85, 0.1), (34, 0, 0.85, 0.1), (35, 0, 0.85, 0.15), (36, 0, 0.85, 0.05), (37, 0, 0.85, 0.05), (38, 0, 0.85, 0.05), (39, 0, 0.85, 0.05), (38, 11, 0.85, 0.05), (40, 0, 0.8, 0.3), (41, 0, 0.8, 0.3), (42, 0, 0.8, 0.35), (43, 0, 0.8, 0.3), (44, 0, 0.75, 0.45), (45, 0, 0.8, 0.3), (46, 0, 0.75, 0.4), (47, 0, 0.8, 0.35), (110, 0, 0.8, 0.2), (48, 0, 0.75, 0.45), (49, 0, 0.75, 0.5), (50, 0, 0.75, 0.4), (51, 0, 0.75, 0.45), (52, 0, 0.7, 0.55), (53, 0, 0.7, 0.5), (54, 0, 0.7, 0.45), (55, 0, 0.8, 0.3), (48, 8, 0.7, 0.5), (48, 12, 0.7, 0.5), (56, 0, 0.8, 0.25), (57, 0, 0.8, 0.25), (58, 0, 0.8, 0.3), (59, 0, 0.8, 0.2), (60, 0, 0.8, 0.4), (61, 0, 0.8, 0.3), (62, 0, 0.8, 0.15), (63, 0, 0.8, 0.2), (60, 1, 0.8, 0.35), (64, 0, 0.8, 0.25), (65, 0, 0.8, 0.25), (66, 0, 0.8, 0.25), (67, 0, 0.8, 0.2), (68, 0, 0.8, 0.3), (69, 0, 0.8, 0.3), (70, 0, 0.8, 0.3), (71, 0, 0.8, 0.25), (72, 0, 0.7, 0.3), (73, 0, 0.75, 0.35), (74, 0, 0.75, 0.3), (75, 0, 0.75, 0.4), (76, 0, 0.75, 0.4), (77, 0, 0.75, 0.4), (78, 0, 0.75, 0.25), (79, 0, 0.75, 0.35), (104, 0, 0.8, 0.3), (105, 0, 0.8, 0.15), (106, 0, 0.8, 0.25), (107, 0, 0.8, 0.3), (108, 0, 0.8, 0.35), (109, 0, 0.75, 0.3), (111, 0, 0.8, 0.25), (114, 0, 0.8, 0.25), (116, 0, 0.8, 0.35), (117, 0, 0.8, 0.3), (118, 0, 0.8, 0.15)]
INSTRUMENT_VOCAB = ["accordion", "acoustic-bass", "acoustic-guitar", "acoustic-piano", "arp", "bagpipes", "bandoneon", "banjo", "bass", "bassoon", "bell", "bottle", "brass", "celeste", "cello", "choir", "chromatic-percussion", "clarinet", "clavinet", "double-bass", "drumkit", "drums", "dulcimer", "electric-bass", "electric-guitar", "electric-piano", "english-horn", "ensemble", "ethnic", "fiddle", "flute", "foley", "french-horn", "fx", "glockenspiel", "guitar", "harmonica", "harp", "harpsichord", "kalimba", "keys", "koto", "layered", "lead", "mandolin", "marimba", "music-box", "oboe", "ocarina", "orchestral", "organ", "pad", "pan-flute", "percussion", "piano", "piccolo", "pipe", "pizzicato", "pluck", "recorder", "reed", "saxophone", "shakuhachi", "shamisen", "shenai", "sitar", "stab", "steel-drums", "strings", "synth", "synth-bass", "synth-brass", "synth-drum", "synth-strings", "taiko", "timpani", "tom", "trombone", "trumpet", "tuba", "tubular-bells", "ukulele", "vibraphone", "viola", "violin", "vocal", "whistle", "world", "xylophone"]
GENRE_VOCAB = ["acid", "ambient", "ballad", "baroque", "bass-music", "bluegrass", "blues", "bossa-nova", "caribbean", "celtic", "chiptune", "cinematic", "classical", "country", "dark-ambient", "dark-psy", "disco", "drill", "drum-and-bass", "dubstep", "EDM", "experimental", "folk", "funk", "fusion", "glitch", "gospel", "hawaiian", "hip-hop", "house", "IDM", "indian", "industrial", "irish", "japanese", "jazz", "jungle", "klezmer", "latin", "lo-fi", "lounge", "lullaby", "marching", "metal", "middle-eastern", "minimal", "neurofunk", "new-age", "noise", "orchestral", "polka", "pop", "psychedelic", "psytrance", "punk", "R&B", "rap", "reggae", "retro", "riddim", "rock", "sci-fi", "scottish", "ska", "smooth-jazz", "synth-pop", "tango", "tech-house", "techno", "trailer", "trance", "trap", "world"]
CHARACTER_VOCAB = ["aggressive", "airy", "alive", "analog", "bell-like", "bold", "bouncy", "brassy", "breathing", "breathy", "bright", "cheerful", "classic", "clean", "cold", "complex", "crisp", "crunchy", "dark", "deep", "delicate", "detuned", "digital", "distorted", "dramatic", "drifting", "driven", "droning", "electronic", "epic", "ethereal", "ethnic", "evolving", "exotic", "expressive", "fat", "full", "funky", "gentle", "gritty", "growling", "hard", "harsh", "heavy", "high", "inharmonic", "intimate", "light", "lively", "lo-fi", "lush", "majestic", "meditative", "melancholy", "mellow", "metallic", "modern", "muted", "nasal", "natural", "noble", "nostalgic", "organic", "pad-like", "percussive", "piercing", "playful", "plucked", "powerful", "processed", "pulsing", "punchy", "raw", "resonant", "retro", "rhythmic", "rich", "round", "rustic", "sci-fi", "sharp", "shifting", "shimmer", "shimmering", "smooth", "snappy", "soft", "soulful", "sparkling", "sweeping", "sweet", "synthetic", "tense", "textured", "thick", "tight", "tonal", "tremolo", "tropical", "twangy", "versatile", "vintage", "warm", "warped", "weird", "wide", "wobble", "wooden", "woody"]
# fmt: on

# The 55 synth parameters in layout order, with their ranges.
SYNTH_PARAMS = [
    ("osc1_wave", 0, 4, True), ("osc2_wave", 0, 4, True), ("osc1_level", 0, 1, False),
    ("osc2_level", 0, 1, False), ("osc2_detune", -24, 24, False), ("osc_mix", 0, 1, False),
    ("filter_type", 0, 2, True), ("filter_cutoff", 20, 20000, False), ("filter_reso", 0, 1, False),
    ("filter_env_amt", -1, 1, False), ("filter_drive", 0, 1, False), ("shaper_type", 0, 4, True),
    ("shaper_drive", 0, 1, False), ("osc_mode", 0, 3, True), ("osc1_wt_table", 0, 63, True),
    ("osc1_wt_pos", 0, 1, False), ("osc2_wt_table", 0, 63, True), ("osc2_wt_pos", 0, 1, False),
    ("amp_attack", 0.001, 5, False), ("amp_decay", 0.001, 5, False), ("amp_sustain", 0, 1, False),
    ("amp_release", 0.001, 10, False), ("filt_attack", 0.001, 5, False), ("filt_decay", 0.001, 5, False),
    ("filt_sustain", 0, 1, False), ("filt_release", 0.001, 10, False), ("lfo_rate", 0.1, 20, False),
    ("lfo_shape", 0, 5, True), ("lfo_depth", 0, 1, False), ("lfo_dest", 0, 5, True),
    ("lfo2_rate", 0.1, 20, False), ("lfo2_shape", 0, 5, True), ("lfo2_depth", 0, 1, False),
    ("lfo2_dest", 0, 5, True), ("unison_voices", 1, 8, True), ("unison_detune", 0, 100, False),
    ("unison_spread", 0, 1, False), ("sub_level", 0, 1, False), ("sub_octave", 0, 1, True),
    ("noise_level", 0, 1, False), ("glide_on", 0, 1, True), ("glide_time", 1, 5000, False),
    ("glide_legato", 0, 1, True), ("chorus_on", 0, 1, True), ("chorus_rate", 0.1, 5, False),
    ("chorus_depth", 0, 1, False), ("chorus_mix", 0, 1, False), ("delay_on", 0, 1, True),
    ("delay_time", 10, 1000, False), ("delay_feedback", 0, 0.95, False), ("delay_mix", 0, 1, False),
    ("reverb_on", 0, 1, True), ("reverb_size", 0, 1, False), ("reverb_damping", 0, 1, False),
    ("reverb_mix", 0, 1, False),
]
# Continuous parameters that the document writes as whole numbers.
WHOLE_FLOATS = {"filter_cutoff", "glide_time", "delay_time", "unison_detune"}
# Left out of entries 0 to 49 (and the lfo2 ones also of 202 to 209).
NOT_IN_OLD = {"filter_drive", "shaper_type", "shaper_drive", "osc_mode", "osc1_wt_table", "osc1_wt_pos",
              "osc2_wt_table", "osc2_wt_pos", "lfo2_rate", "lfo2_shape", "lfo2_depth", "lfo2_dest"}
LFO2 = {"lfo2_rate", "lfo2_shape", "lfo2_depth", "lfo2_dest"}

# The starting point of every authored synth preset: the parameter defaults,
# with Init Pad's envelope.
BASE = dict(osc1_wave=2, osc2_wave=2, osc1_level=1.0, osc2_level=0.0, osc2_detune=0.0, osc_mix=0.5,
            filter_type=0, filter_cutoff=5000, filter_reso=0.1, filter_env_amt=0.0, filter_drive=0.0,
            shaper_type=0, shaper_drive=0.0, osc_mode=0, osc1_wt_table=0, osc1_wt_pos=0.0,
            osc2_wt_table=0, osc2_wt_pos=0.0, amp_attack=0.3, amp_decay=0.5, amp_sustain=0.8,
            amp_release=1.0, filt_attack=0.01, filt_decay=0.3, filt_sustain=0.2, filt_release=0.5,
            lfo_rate=2.0, lfo_shape=0, lfo_depth=0.0, lfo_dest=1, lfo2_rate=2.0, lfo2_shape=0,
            lfo2_depth=0.0, lfo2_dest=1, unison_voices=1, unison_detune=20, unison_spread=0.5,
            sub_level=0.0, sub_octave=0, noise_level=0.0, glide_on=0, glide_time=200, glide_legato=0,
            chorus_on=0, chorus_rate=1.0, chorus_depth=0.5, chorus_mix=0.5, delay_on=0, delay_time=300,
            delay_feedback=0.4, delay_mix=0.3, reverb_on=0, reverb_size=0.5, reverb_damping=0.5,
            reverb_mix=0.3)


def amp(a, d, s, r):
    return dict(amp_attack=a, amp_decay=d, amp_sustain=s, amp_release=r)


def filt(a, d, s, r):
    return dict(filt_attack=a, filt_decay=d, filt_sustain=s, filt_release=r)


def lfo(rate, depth, dest, shape=0):
    return dict(lfo_rate=rate, lfo_depth=depth, lfo_dest=dest, lfo_shape=shape)


def lfo2(rate, depth, dest, shape=0):
    return dict(lfo2_rate=rate, lfo2_depth=depth, lfo2_dest=dest, lfo2_shape=shape)


def chorus(rate=1.0, depth=0.5, mix=0.5):
    return dict(chorus_on=1, chorus_rate=rate, chorus_depth=depth, chorus_mix=mix)


def delay(time=300, feedback=0.4, mix=0.3):
    return dict(delay_on=1, delay_time=time, delay_feedback=feedback, delay_mix=mix)


def reverb(size=0.5, mix=0.3, damping=0.5):
    return dict(reverb_on=1, reverb_size=size, reverb_mix=mix, reverb_damping=damping)


def osc(w1, w2, level2, detune=0.0, mix=0.5, level1=1.0):
    return dict(osc1_wave=w1, osc2_wave=w2, osc2_level=level2, osc2_detune=detune, osc_mix=mix, osc1_level=level1)


def flt(cutoff, reso=0.1, env=0.0, kind=0):
    return dict(filter_cutoff=cutoff, filter_reso=reso, filter_env_amt=env, filter_type=kind)


def uni(voices, detune=20, spread=0.5):
    return dict(unison_voices=voices, unison_detune=detune, unison_spread=spread)


def S(kind, genres, characters, *parts, exact=None, **extra):
    """A synth preset: second instrument tag, genres, characters, then parameter groups."""
    values = dict(BASE)
    if exact is not None:
        values = dict(exact)
    for p in parts:
        values.update(p)
    values.update(extra)
    return (["synth", kind], genres, characters, values)


SIN, TRI, SAW, SQR, WT = 0, 1, 2, 3, 4

INIT_PAD = dict(BASE)
WARM_PAD = dict(BASE, **osc(SAW, SIN, 0.5, 0.1, 0.4, level1=0.7), filter_cutoff=2000, filter_reso=0.2,
                amp_attack=0.8, amp_sustain=0.7, amp_release=2.0, unison_voices=4, unison_detune=25,
                unison_spread=0.7, chorus_on=1, chorus_mix=0.5, reverb_on=1, reverb_size=0.6, reverb_mix=0.35)
ACID_BASS = dict(BASE, osc1_wave=SQR, osc1_level=1.0, osc2_level=0.0, filter_cutoff=800, filter_reso=0.7,
                 filter_env_amt=0.8, amp_attack=0.005, amp_decay=0.2, amp_sustain=0.0, amp_release=0.1,
                 filt_attack=0.005, filt_decay=0.3, glide_on=1, glide_time=80, sub_level=0.3)

SYNTH_A_PRESETS = [
    S("pad", ["pop", "EDM"], ["clean", "warm"], exact=INIT_PAD),
    S("pad", ["ambient", "cinematic", "new-age"], ["warm", "lush", "soft"], exact=WARM_PAD),
    S("pad", ["ambient", "cinematic"], ["deep", "dark", "warm"], osc(SAW, SAW, 0.6, -12.0), flt(1200, 0.25),
      amp(1.2, 1.0, 0.8, 3.0), uni(3, 15), reverb(0.7, 0.4), sub_level=0.4),
    S("pad", ["ambient", "new-age"], ["shimmer", "bright", "airy"], osc(SAW, TRI, 0.5, 12.0), flt(7000, 0.15),
      amp(0.9, 0.5, 0.8, 3.5), uni(5, 30, 0.9), lfo(0.3, 0.2, 1), chorus(), delay(450, 0.45, 0.25), reverb(0.85, 0.45)),
    S("pad", ["dark-ambient", "cinematic"], ["dark", "deep", "evolving"], osc(SQR, SAW, 0.5, -0.15), flt(600, 0.3),
      amp(1.5, 0.5, 0.8, 3.0), lfo(0.2, 0.3, 1), reverb(0.8, 0.4)),
    S("pad", ["synth-pop", "retro"], ["analog", "warm", "vintage"], osc(SAW, SAW, 0.8, 0.12), flt(2500, 0.2, 0.3),
      amp(0.6, 0.5, 0.8, 1.8), filt(0.8, 1.5, 0.5, 0.8), uni(2, 12), chorus(0.6)),
    S("pad", ["ambient", "gospel"], ["breathy", "airy", "lush"], osc(TRI, SAW, 0.4, 0.07), flt(1500, 0.4, 0.0, 2),
      amp(0.7, 0.5, 0.8, 2.2), lfo(4.5, 0.08, 0), uni(3, 18), chorus(1.0, 0.5, 0.6), reverb(0.75, 0.4)),
    S("pad", ["ambient", "new-age"], ["cold", "crisp", "shimmering"], osc(TRI, SIN, 0.4, 24.0), flt(9000, 0.3),
      amp(0.5, 0.5, 0.8, 2.5), delay(380, 0.4, 0.25), reverb(0.9, 0.5), noise_level=0.08),
    S("lead", ["synth-pop", "EDM"], ["classic", "bright", "bold"], osc(SAW, SQR, 0.6, 0.08), flt(4000, 0.3, 0.3),
      amp(0.005, 0.3, 0.7, 0.25), filt(0.01, 0.4, 0.2, 0.5), lfo(5.5, 0.05, 0)),
    S("lead", ["trance", "EDM"], ["wide", "bright", "fat"], osc(SAW, SAW, 0.8, 0.1), flt(8000, 0.1),
      amp(0.01, 0.5, 0.8, 0.4), uni(7, 35, 0.8), chorus(), reverb(0.5, 0.25)),
    S("lead", ["acid", "techno"], ["resonant", "aggressive", "gritty"], osc(SQR, SAW, 0.0), flt(900, 0.8, 0.7),
      amp(0.003, 0.25, 0.3, 0.15), filt(0.003, 0.25, 0.0, 0.2), delay(250, 0.35, 0.2), glide_on=1, glide_time=60),
    S("lead", ["rock", "metal", "EDM"], ["aggressive", "piercing", "driven"], osc(SAW, SAW, 0.7, 7.0), flt(6000, 0.55, 0.4),
      amp(0.005, 0.4, 0.8, 0.3), lfo(6.0, 0.1, 0), glide_on=1, glide_time=50),
    S("lead", ["pop", "ambient"], ["soft", "mellow", "smooth"], osc(TRI, SIN, 0.3, 12.0), flt(3000, 0.05),
      amp(0.05, 0.3, 0.8, 0.5), lfo(5.0, 0.04, 0), delay(350, 0.3, 0.2), reverb(0.5, 0.3)),
    S("lead", ["synth-pop", "retro"], ["smooth", "expressive", "classic"], osc(SAW, SQR, 0.5, -12.0), flt(3500, 0.3),
      amp(0.01, 0.4, 0.8, 0.3), glide_on=1, glide_time=250, glide_legato=1),
    S("bass", ["hip-hop", "trap", "dubstep"], ["deep", "round", "clean"], osc(SIN, SIN, 0.0), flt(400, 0.0),
      amp(0.005, 0.2, 1.0, 0.15), sub_level=0.3),
    S("bass", ["techno", "house", "acid"], ["aggressive", "gritty", "resonant"], exact=ACID_BASS),
    S("bass", ["dubstep", "bass-music"], ["growling", "heavy", "distorted"], osc(SAW, SAW, 0.8, -0.2), flt(1800, 0.4, 0.5),
      amp(0.005, 0.3, 0.9, 0.12), lfo(1.5, 0.3, 1), uni(3, 15), sub_level=0.5),
    S("bass", ["dubstep", "riddim"], ["wobble", "heavy", "aggressive"], osc(SAW, SQR, 0.7, -12.0), flt(700, 0.6),
      amp(0.005, 0.3, 1.0, 0.15), lfo(3.0, 0.8, 1), sub_level=0.4),
    S("bass", ["house", "drum-and-bass"], ["fat", "thick", "punchy"], osc(SAW, SAW, 0.9, -12.0), flt(1500, 0.25, 0.3),
      amp(0.005, 0.3, 0.8, 0.15), uni(4, 20, 0.3), sub_level=0.5),
    S("bass", ["funk", "disco"], ["bouncy", "round", "funky"], osc(SQR, SIN, 0.5), flt(500, 0.65, 0.6),
      amp(0.003, 0.25, 0.5, 0.1), filt(0.001, 0.18, 0.1, 0.2), glide_on=1, glide_time=40),
    S("pluck", ["EDM", "pop"], ["bright", "plucked", "snappy"], osc(SAW, SQR, 0.4, 12.0), flt(2500, 0.3, 0.8),
      amp(0.001, 0.35, 0.0, 0.3), filt(0.001, 0.25, 0.0, 0.2), reverb(0.4, 0.25)),
    S("pluck", ["lo-fi", "ambient"], ["soft", "gentle", "mellow"], osc(TRI, SIN, 0.3, 12.0), flt(1800, 0.1, 0.5),
      amp(0.002, 0.5, 0.0, 0.5), filt(0.01, 0.3, 0.0, 0.5), delay(375, 0.3, 0.2)),
    S("pluck", ["trance", "psytrance"], ["bright", "plucked", "wide"], osc(SAW, SAW, 0.8, 0.1), flt(2000, 0.35, 0.7),
      amp(0.001, 0.3, 0.0, 0.35), filt(0.001, 0.2, 0.0, 0.2), uni(3, 25), delay(375, 0.45, 0.3), reverb(0.6, 0.3)),
    S("pluck", ["ambient", "pop"], ["bell-like", "sparkling", "delicate"], osc(SIN, SIN, 0.5, 19.0), flt(9000),
      amp(0.001, 0.9, 0.0, 0.9), reverb(0.6, 0.35)),
    S("pluck", ["techno", "minimal"], ["dark", "muted", "percussive"], osc(SQR, SAW, 0.5, -12.0), flt(900, 0.4, 0.5),
      amp(0.001, 0.4, 0.0, 0.3), filt(0.001, 0.3, 0.0, 0.3), reverb(0.5, 0.2)),
    S("keys", ["jazz", "R&B", "retro"], ["vintage", "warm", "mellow"], osc(TRI, SQR, 0.25, 12.0), flt(3000, 0.1, 0.2),
      amp(0.003, 1.2, 0.3, 0.6), lfo(4.0, 0.1, 2), chorus(0.8, 0.4, 0.4)),
    S("keys", ["ambient", "lo-fi"], ["ethereal", "soft", "lush"], osc(SIN, TRI, 0.4, 12.0), flt(4000),
      amp(0.01, 1.5, 0.4, 1.5), chorus(), delay(500, 0.4, 0.3), reverb(0.7, 0.4)),
    S("keys", ["R&B", "funk"], ["classic", "smooth", "bright"], osc(SIN, SIN, 0.35, 24.0, 0.3), flt(6000),
      amp(0.002, 1.0, 0.35, 0.5), lfo(5.0, 0.15, 2), chorus()),
    S("keys", ["gospel", "rock"], ["warm", "vintage", "full"], osc(SIN, SIN, 0.6, 12.0, 0.45), flt(8000),
      amp(0.005, 0.1, 1.0, 0.08), lfo(6.0, 0.1, 2), chorus(4.0, 0.3, 0.3), sub_level=0.4),
    S("keys", ["new-age", "ambient"], ["crisp", "sparkling", "bright"], osc(TRI, SIN, 0.5, 19.0), flt(10000),
      amp(0.001, 1.5, 0.2, 1.2), delay(420, 0.4, 0.25), reverb(0.8, 0.4)),
    S("arp", ["synth-pop", "trance"], ["rhythmic", "bright", "electronic"], osc(SAW, SQR, 0.3, 12.0), flt(3000, 0.4, 0.5),
      amp(0.001, 0.2, 0.2, 0.15), filt(0.001, 0.15, 0.0, 0.15), delay(250, 0.35, 0.25)),
    S("arp", ["EDM", "trance"], ["plucked", "bouncy", "rhythmic"], osc(SQR, SAW, 0.0), flt(2200, 0.3, 0.6),
      amp(0.001, 0.18, 0.0, 0.2), filt(0.001, 0.2, 0.0, 0.2), delay(333, 0.4, 0.3)),
    S("arp", ["dark-psy", "techno"], ["dark", "pulsing", "tense"], osc(SAW, SAW, 0.5, -12.0), flt(1100, 0.5, 0.4),
      amp(0.001, 0.25, 0.1, 0.2), lfo(0.5, 0.3, 1), delay(300, 0.5, 0.3)),
    S("arp", ["chiptune", "synth-pop"], ["sparkling", "playful", "bright"], osc(TRI, SIN, 0.4, 24.0), flt(12000),
      amp(0.001, 0.15, 0.0, 0.25), delay(180, 0.55, 0.35), reverb(0.6, 0.3)),
    S("fx", ["EDM", "trance"], ["sweeping", "airy", "textured"], flt(300, 0.6, 1.0), amp(0.5, 1.0, 0.8, 2.0),
      filt(3.0, 2.0, 0.5, 2.0), lfo(0.1, 0.5, 1), reverb(0.8, 0.4), osc1_level=0.0, noise_level=1.0),
    S("fx", ["ambient", "cinematic"], ["airy", "breathing", "organic"], osc(SIN, SIN, 0.0, level1=0.1),
      flt(1200, 0.7, 0.0, 2), amp(1.5, 1.0, 0.9, 3.0), lfo(0.15, 0.6, 1, 5), reverb(0.9, 0.5), noise_level=0.8),
    S("fx", ["glitch", "IDM", "experimental"], ["digital", "weird", "processed"], osc(SQR, SAW, 0.6, 7.0), flt(5000, 0.3),
      amp(0.001, 0.2, 0.5, 0.2), lfo(12.0, 0.7, 0, 4), delay(120, 0.6, 0.4)),
    S("fx", ["EDM", "trailer"], ["sweeping", "epic", "tense"], osc(SAW, SAW, 0.8, 0.3), flt(200, 0.5, 1.0),
      amp(2.0, 1.0, 1.0, 2.0), filt(4.0, 1.0, 1.0, 2.0), uni(6, 40), lfo(0.1, 0.3, 0, 2), reverb(0.8, 0.4)),
    S("brass", ["synth-pop", "funk"], ["brassy", "bold", "retro"], osc(SAW, SAW, 0.8, 0.08), flt(1500, 0.15, 0.6),
      amp(0.05, 0.3, 0.8, 0.3), filt(0.08, 0.4, 0.4, 0.3), uni(2, 10)),
    S("strings", ["disco", "retro"], ["vintage", "lush", "warm"], osc(SAW, SAW, 0.7, 0.15), flt(3500, 0.1),
      amp(0.4, 0.5, 0.85, 1.2), uni(4, 18), chorus(0.5, 0.6, 0.5), reverb(0.6, 0.3)),
    S("strings", ["orchestral", "cinematic"], ["lush", "rich", "wide"], osc(SAW, TRI, 0.4, 12.0), flt(5000),
      amp(0.3, 0.5, 0.9, 1.5), uni(6, 22, 0.9), chorus(), reverb(0.7, 0.35)),
    S("brass", ["orchestral", "cinematic"], ["noble", "warm", "round"], osc(SAW, TRI, 0.5), flt(900, 0.1, 0.4),
      amp(0.08, 0.4, 0.8, 0.4), filt(0.1, 0.5, 0.4, 0.4), lfo(5.0, 0.03, 0), reverb(0.6, 0.3)),
    S("bass", ["dubstep", "neurofunk"], ["growling", "aggressive", "distorted"], osc(SAW, SQR, 0.8, -12.0), flt(1200, 0.5),
      amp(0.005, 0.3, 1.0, 0.1), lfo(2.0, 0.6, 1, 1), uni(2, 10), sub_level=0.5),
    S("lead", ["EDM", "sci-fi"], ["sci-fi", "sharp", "piercing"], osc(SQR, SAW, 0.5, 12.0), flt(7000, 0.6, 0.5),
      amp(0.001, 0.2, 0.6, 0.2), lfo(8.0, 0.2, 0, 2), glide_on=1, glide_time=30),
    S("stab", ["house", "techno"], ["punchy", "hard", "bold"], osc(SAW, SAW, 0.8, 7.0), flt(3000, 0.3, 0.7),
      amp(0.001, 0.25, 0.0, 0.2), filt(0.001, 0.15, 0.0, 0.1), uni(4, 25), reverb(0.5, 0.25)),
    S("lead", ["dubstep", "EDM"], ["piercing", "high", "electronic"], osc(SIN, TRI, 0.3), flt(6000),
      amp(0.01, 0.2, 0.9, 0.3), lfo(0.8, 0.6, 0, 1), delay(300, 0.4, 0.25)),
    S("pad", ["ambient", "new-age"], ["airy", "soft", "drifting"], osc(TRI, SAW, 0.5, 0.1), flt(2500),
      amp(2.0, 1.0, 0.9, 4.0), uni(5, 25, 1.0), lfo(0.2, 0.2, 1), chorus(), reverb(0.95, 0.5)),
    S("pad", ["ambient", "cinematic"], ["evolving", "breathing", "deep"], osc(SAW, TRI, 0.5, -12.0), flt(1500, 0.2),
      amp(2.5, 1.0, 0.85, 4.0), lfo(0.1, 0.5, 1), reverb(0.9, 0.5), noise_level=0.15),
    S("pad", ["ambient", "new-age"], ["sparkling", "shimmering", "ethereal"], osc(TRI, SIN, 0.5, 24.0), flt(11000),
      amp(0.6, 1.0, 0.7, 3.0), lfo(3.0, 0.05, 2), delay(480, 0.5, 0.35), reverb(0.9, 0.5)),
    S("pad", ["dark-ambient", "cinematic"], ["dark", "droning", "deep"], osc(SQR, SAW, 0.4, -24.0), flt(400, 0.4),
      amp(2.0, 1.0, 0.9, 5.0), lfo(0.1, 0.5, 1, 5), reverb(0.95, 0.55), sub_level=0.5, sub_octave=1, noise_level=0.05),
]

DIGITAL_SWEEP = dict(BASE, osc1_wave=WT, osc2_wave=SIN, amp_release=1.5, filter_cutoff=8000, filter_reso=0.2,
                     lfo_rate=1.0, lfo_depth=0.8, lfo_dest=3, chorus_on=1, chorus_mix=0.4)
FM_BELL = dict(BASE, osc1_wave=SIN, osc2_wave=SIN, osc2_detune=12.0, osc_mix=0.25, osc_mode=3, filter_cutoff=12000,
               amp_attack=0.005, amp_decay=1.8, amp_sustain=0.0, amp_release=2.5, reverb_on=1, reverb_size=0.7,
               reverb_damping=0.4, reverb_mix=0.4)


def fm(detune, mix):
    return dict(osc1_wave=SIN, osc2_wave=SIN, osc2_detune=detune, osc_mix=mix, osc_mode=3, osc2_level=0.0)


def wt1(table, pos=0.0):
    return dict(osc1_wave=WT, osc1_wt_table=table, osc1_wt_pos=pos)


SYNTH_B_PRESETS = [
    S("pad", ["EDM", "ambient"], ["digital", "evolving", "bright"], exact=DIGITAL_SWEEP),
    S("bell", ["ambient", "cinematic"], ["metallic", "bell-like", "inharmonic"], wt1(3, 0.3), osc_mode=1,
      osc2_wave=SIN, osc2_level=0.4, osc2_detune=19.0, filter_cutoff=10000, **amp(0.001, 2.0, 0.0, 2.0), **reverb(0.7, 0.4)),
    S("bass", ["dubstep", "riddim"], ["growling", "heavy", "aggressive"], wt1(6, 0.2), flt(2000, 0.4),
      amp(0.005, 0.3, 1.0, 0.12), lfo(2.0, 0.7, 3), shaper_type=1, shaper_drive=0.5, filter_drive=0.4, sub_level=0.5),
    S("pad", ["ambient", "pop"], ["breathy", "airy", "lush"], wt1(2, 0.4), amp(0.8, 1.0, 0.8, 2.5),
      lfo(0.25, 0.5, 3), chorus(), reverb(0.7, 0.4), osc2_wave=SAW, osc2_level=0.3),
    S("organ", ["gospel", "rock", "jazz"], ["vintage", "warm", "full"], wt1(4, 0.5), flt(9000),
      amp(0.005, 0.1, 1.0, 0.08), lfo(6.5, 0.12, 2), chorus(5.0, 0.3, 0.35), osc2_wave=SIN, osc2_level=0.3,
      osc2_detune=12.0, shaper_type=1, shaper_drive=0.2),
    # The crusher multiplies by its drive's gain (12.4 here) before it
    # quantises: quiet oscillators keep the preset as loud as the others and
    # let the steps be heard.
    S("lead", ["chiptune", "glitch"], ["lo-fi", "crunchy", "digital"], osc(SQR, SAW, 0.05, 12.0, level1=0.1), flt(6000, 0.3),
      amp(0.002, 0.2, 0.8, 0.2), shaper_type=4, shaper_drive=0.6, glide_on=1, glide_time=40),
    S("strings", ["orchestral", "cinematic"], ["tremolo", "lush", "dramatic"], wt1(5, 0.4), osc_mode=2,
      osc2_wave=SIN, osc2_level=0.5, osc2_detune=-24.0, **amp(0.4, 0.5, 0.85, 1.5), **lfo(6.0, 0.4, 2), **reverb(0.7, 0.35)),
    S("pad", ["industrial", "metal"], ["distorted", "gritty", "dark"], osc(SAW, SAW, 0.8, 0.2), flt(2500, 0.3),
      amp(0.5, 1.0, 0.8, 2.0), uni(4, 30), reverb(0.7, 0.35), shaper_type=2, shaper_drive=0.5, filter_drive=0.5),
    S("bell", ["ambient", "cinematic"], ["bright", "metallic", "classic"], exact=FM_BELL),
    S("keys", ["jazz", "pop", "R&B"], ["bright", "classic", "clean"], fm(12.0, 0.2), flt(9000),
      amp(0.002, 1.2, 0.2, 0.8), reverb(0.5, 0.25)),
    S("bell", ["industrial", "experimental"], ["metallic", "inharmonic", "harsh"], fm(17.0, 0.45), flt(12000),
      amp(0.001, 1.5, 0.1, 1.5), reverb(0.6, 0.35)),
    S("bass", ["techno", "house"], ["punchy", "deep", "digital"], fm(0.0, 0.3), flt(2500, 0.2, 0.4),
      amp(0.002, 0.4, 0.6, 0.1), glide_on=1, glide_time=60, sub_level=0.4),
    S("pad", ["ambient", "new-age"], ["evolving", "warm", "lush"], fm(12.0, 0.15), amp(1.0, 1.0, 0.8, 3.0),
      lfo(0.3, 0.3, 4), lfo2(0.2, 0.4, 1), chorus(), reverb(0.8, 0.45)),
    S("brass", ["funk", "synth-pop"], ["brassy", "bold", "bright"], fm(0.0, 0.35), flt(3000, 0.1, 0.5),
      amp(0.06, 0.3, 0.85, 0.3), filt(0.05, 0.4, 0.5, 0.3), lfo(5.0, 0.03, 0)),
    S("bell", ["ambient", "new-age"], ["bell-like", "sparkling", "delicate"], fm(24.0, 0.3), flt(12000),
      amp(0.001, 2.5, 0.0, 2.5), delay(400, 0.4, 0.25), reverb(0.8, 0.4)),
    S("bass", ["dubstep", "neurofunk"], ["growling", "aggressive", "metallic"], fm(-12.0, 0.6), flt(1800, 0.5),
      amp(0.005, 0.3, 1.0, 0.12), lfo(3.0, 0.5, 4), shaper_type=1, shaper_drive=0.6, sub_level=0.4),
    S("pad", ["ambient", "cinematic"], ["evolving", "shifting", "lush"], wt1(7), amp(1.5, 1.0, 0.85, 4.0),
      lfo(0.1, 0.8, 3), lfo2(0.1, 0.4, 1, 1), reverb(0.9, 0.5), osc2_wave=WT, osc2_wt_table=2, osc2_wt_pos=0.5,
      osc2_level=0.5),
    S("arp", ["techno", "trance"], ["pulsing", "wide", "rhythmic"], osc(SQR, SQR, 0.5, 0.1), uni(4, 15, 1.0),
      amp(0.01, 0.3, 0.8, 0.3), lfo(4.0, 0.6, 2, 3), lfo2(0.5, 0.8, 5), delay(250, 0.4, 0.3)),
    S("pad", ["lo-fi", "ambient"], ["detuned", "drifting", "nostalgic"], osc(SAW, SAW, 0.9, 0.3), uni(6, 45),
      amp(0.8, 1.0, 0.85, 2.5), lfo(0.15, 0.3, 4), lfo2(0.12, 0.05, 0), chorus()),
    S("bass", ["dubstep", "riddim"], ["wobble", "heavy", "growling"], osc(SAW, SQR, 0.8, -12.0), flt(600, 0.6),
      amp(0.005, 0.3, 1.0, 0.15), lfo(2.0, 0.8, 1), lfo2(4.0, 0.3, 2, 1), shaper_type=1, shaper_drive=0.4,
      sub_level=0.5),
    S("keys", ["pop", "ambient"], ["shimmer", "bright", "sparkling"], osc(TRI, WT, 0.5, 12.0), amp(0.002, 1.2, 0.3, 1.2),
      lfo2(5.0, 0.08, 2), chorus(), delay(450, 0.4, 0.3), reverb(0.85, 0.45), osc2_wt_table=3, osc2_wt_pos=0.2),
    S("strings", ["orchestral", "cinematic"], ["breathing", "lush", "expressive"], wt1(5, 0.3), uni(3, 15),
      amp(0.7, 1.0, 0.85, 2.0), lfo(0.2, 0.4, 3), lfo2(0.25, 0.25, 2), osc2_wave=SAW, osc2_level=0.5,
      osc2_detune=0.1, noise_level=0.05),
    S("bell", ["ambient", "new-age"], ["bell-like", "evolving", "shimmering"], wt1(3), amp(0.001, 2.5, 0.1, 3.0),
      lfo(0.3, 0.5, 3), lfo2(4.0, 0.05, 0), reverb(0.8, 0.4)),
    S("fx", ["sci-fi", "experimental"], ["sci-fi", "inharmonic", "textured"], amp(0.5, 1.0, 0.8, 2.0),
      lfo(7.0, 0.6, 0, 5), lfo2(0.3, 0.7, 1, 4), delay(200, 0.6, 0.4), reverb(0.8, 0.45), osc_mode=1,
      osc2_level=0.7, osc2_detune=13.5, shaper_type=3, shaper_drive=0.5, noise_level=0.1),
    S("pad", ["ambient", "trance"], ["sweeping", "evolving", "warm"], fm(12.0, 0.3), flt(3000, 0.3),
      amp(1.2, 1.0, 0.8, 3.0), lfo(0.1, 0.6, 4, 1), lfo2(0.1, 0.5, 1), chorus(), reverb(0.85, 0.45)),
]

# Drum presets: (second instrument tag, genres, characters), one per kit.
DRUM_TAGS = [
    ("drumkit", ["dubstep", "riddim", "EDM"], ["heavy", "aggressive", "hard"]),
    ("drumkit", ["dubstep", "riddim"], ["heavy", "punchy", "dark"]),
    ("drumkit", ["dubstep", "bass-music"], ["heavy", "powerful", "distorted"]),
    ("drumkit", ["psytrance", "trance"], ["punchy", "tight", "electronic"]),
    ("drumkit", ["psytrance", "EDM"], ["driven", "crisp", "electronic"]),
    ("drumkit", ["dark-psy", "psytrance"], ["dark", "tight", "hard"]),
    ("drumkit", ["tech-house", "house"], ["punchy", "rhythmic", "clean"]),
    ("drumkit", ["tech-house", "minimal"], ["tight", "crisp", "modern"]),
    ("drumkit", ["minimal", "techno"], ["tight", "clean", "snappy"]),
    ("drumkit", ["EDM", "trap"], ["hard", "punchy", "aggressive"]),
    ("drumkit", ["EDM", "house"], ["thick", "punchy", "rich"]),
    ("drumkit", ["EDM", "techno"], ["tight", "snappy", "crisp"]),
    ("drumkit", ["EDM", "experimental"], ["tonal", "punchy", "modern"]),
    ("drumkit", ["EDM", "dark-ambient"], ["dark", "heavy", "deep"]),
    ("foley", ["experimental", "lo-fi"], ["organic", "natural", "textured"]),
    ("drumkit", ["EDM", "glitch"], ["processed", "digital", "punchy"]),
    ("drumkit", ["EDM", "house"], ["processed", "tonal", "crisp"]),
    ("percussion", ["world", "latin"], ["organic", "natural", "rhythmic"]),
    ("percussion", ["world", "indian"], ["organic", "exotic", "lively"]),
    ("percussion", ["indian", "world"], ["exotic", "tonal", "rhythmic"]),
    ("percussion", ["latin", "caribbean"], ["bouncy", "organic", "lively"]),
    ("percussion", ["middle-eastern", "world"], ["exotic", "tonal", "organic"]),
    ("drumkit", ["glitch", "IDM"], ["digital", "crunchy", "weird"]),
    ("drumkit", ["glitch", "experimental"], ["weird", "textured", "organic"]),
    ("drumkit", ["glitch", "IDM"], ["digital", "processed", "sharp"]),
    ("drumkit", ["glitch", "experimental"], ["warped", "processed", "weird"]),
    ("foley", ["experimental", "cinematic"], ["organic", "natural", "textured"]),
    ("foley", ["experimental", "lo-fi"], ["organic", "crunchy", "natural"]),
    ("foley", ["cinematic", "experimental"], ["sharp", "metallic", "dramatic"]),
    ("percussion", ["experimental", "world"], ["organic", "rhythmic", "natural"]),
    ("drumkit", ["experimental", "IDM"], ["weird", "complex", "textured"]),
    ("drumkit", ["EDM", "experimental"], ["modern", "punchy", "processed"]),
    ("drumkit", ["EDM", "world"], ["organic", "electronic", "warm"]),
    ("drumkit", ["dubstep", "glitch"], ["heavy", "processed", "aggressive"]),
    ("drumkit", ["world", "EDM"], ["exotic", "punchy", "rhythmic"]),
    ("drumkit", ["EDM", "house"], ["powerful", "punchy", "bright"]),
    ("drumkit", ["EDM", "experimental"], ["versatile", "modern", "punchy"]),
    ("drumkit", ["cinematic", "dark-ambient"], ["dark", "dramatic", "tense"]),
    ("drumkit", ["cinematic", "trailer"], ["epic", "powerful", "dramatic"]),
    ("drumkit", ["lo-fi", "hip-hop"], ["lo-fi", "warm", "vintage"]),
    ("drumkit", ["trap", "hip-hop", "rap"], ["hard", "punchy", "modern"]),
    ("drumkit", ["trap", "drill"], ["dark", "hard", "heavy"]),
    ("drumkit", ["drum-and-bass", "jungle"], ["rhythmic", "snappy", "tight"]),
    ("drumkit", ["drum-and-bass", "neurofunk"], ["aggressive", "tight", "processed"]),
    ("drumkit", ["IDM", "experimental"], ["complex", "digital", "crisp"]),
    ("drumkit", ["ambient", "experimental"], ["textured", "soft", "airy"]),
    ("percussion", ["world", "experimental"], ["organic", "rhythmic", "tonal"]),
    ("drumkit", ["pop", "EDM", "hip-hop"], ["clean", "punchy", "modern"]),
    ("drumkit", ["pop", "house"], ["clean", "versatile", "punchy"]),
    ("drumkit", ["experimental", "glitch"], ["processed", "weird", "textured"]),
]

# Sampler presets: (instrument tags, genres, characters), in program order.
SAMPLER_TAGS = [
    (["piano", "acoustic-piano", "keys"], ["classical", "jazz", "pop"], ["warm", "clean", "rich"]),
    (["piano", "acoustic-piano", "keys"], ["pop", "rock"], ["bright", "clean"]),
    (["piano", "electric-piano", "keys"], ["pop", "rock", "retro"], ["bright", "vintage"]),
    (["piano", "acoustic-piano"], ["country", "blues"], ["vintage", "detuned"]),
    (["piano", "electric-piano", "keys"], ["jazz", "R&B"], ["warm", "smooth", "classic"]),
    (["piano", "electric-piano"], ["pop", "ballad"], ["bright", "digital"]),
    (["piano", "harpsichord"], ["baroque", "classical"], ["plucked", "bright"]),
    (["piano", "clavinet"], ["funk", "R&B"], ["funky", "percussive"]),
    (["piano", "acoustic-piano", "layered"], ["ballad", "cinematic"], ["lush", "rich"]),
    (["piano", "electric-piano", "bell"], ["pop", "ballad"], ["bell-like", "bright"]),
    (["chromatic-percussion", "celeste"], ["classical", "lullaby"], ["delicate", "sparkling"]),
    (["chromatic-percussion", "glockenspiel"], ["orchestral", "classical"], ["bright", "sparkling"]),
    (["chromatic-percussion", "music-box"], ["lullaby", "ambient"], ["delicate", "nostalgic"]),
    (["chromatic-percussion", "vibraphone"], ["jazz", "lounge"], ["mellow", "smooth"]),
    (["chromatic-percussion", "marimba"], ["world", "latin"], ["wooden", "warm"]),
    (["chromatic-percussion", "xylophone"], ["orchestral", "classical"], ["bright", "woody"]),
    (["chromatic-percussion", "tubular-bells"], ["orchestral", "cinematic"], ["bell-like", "majestic"]),
    (["chromatic-percussion", "dulcimer"], ["folk", "celtic"], ["twangy", "bright"]),
    (["organ", "keys"], ["gospel", "rock", "jazz"], ["warm", "vintage"]),
    (["organ", "keys"], ["jazz", "funk"], ["percussive", "bright"]),
    (["organ", "keys"], ["rock", "blues"], ["driven", "gritty"]),
    (["organ", "keys"], ["classical", "gospel"], ["majestic", "full"]),
    (["organ", "keys"], ["folk", "gospel"], ["nasal", "rustic"]),
    (["reed", "accordion"], ["polka", "tango", "folk"], ["rustic", "lively"]),
    (["reed", "harmonica"], ["blues", "country"], ["breathy", "expressive"]),
    (["reed", "bandoneon"], ["tango", "latin"], ["expressive", "melancholy"]),
    (["guitar", "acoustic-guitar"], ["bossa-nova", "latin"], ["warm", "plucked"]),
    (["guitar", "acoustic-guitar"], ["folk", "country"], ["bright", "natural"]),
    (["guitar", "electric-guitar"], ["jazz", "smooth-jazz"], ["mellow", "round"]),
    (["guitar", "electric-guitar"], ["pop", "funk"], ["clean", "crisp"]),
    (["guitar", "electric-guitar"], ["funk", "reggae"], ["muted", "percussive"]),
    (["guitar", "electric-guitar"], ["rock", "blues"], ["driven", "crunchy"]),
    (["guitar", "electric-guitar"], ["metal", "punk"], ["distorted", "heavy"]),
    (["guitar", "electric-guitar"], ["rock", "ambient"], ["bell-like", "high"]),
    (["guitar", "ukulele"], ["hawaiian", "pop"], ["cheerful", "plucked"]),
    (["guitar", "acoustic-guitar"], ["folk", "rock"], ["rich", "bright"]),
    (["guitar", "mandolin"], ["bluegrass", "folk"], ["bright", "plucked"]),
    (["guitar", "electric-guitar"], ["funk", "disco"], ["funky", "snappy"]),
    (["bass", "acoustic-bass"], ["jazz", "folk"], ["warm", "round"]),
    (["bass", "electric-bass"], ["funk", "R&B"], ["round", "warm"]),
    (["bass", "electric-bass"], ["rock", "punk"], ["punchy", "bright"]),
    (["bass", "electric-bass"], ["fusion", "jazz"], ["smooth", "expressive"]),
    (["bass", "electric-bass"], ["funk", "disco"], ["snappy", "funky"]),
    (["bass", "electric-bass"], ["funk", "fusion"], ["bright", "snappy"]),
    (["bass", "synth-bass"], ["synth-pop", "house"], ["analog", "fat"]),
    (["bass", "synth-bass"], ["techno", "EDM"], ["digital", "punchy"]),
    (["bass", "synth-bass"], ["techno", "minimal"], ["hard", "pulsing"]),
    (["strings", "violin"], ["classical", "orchestral"], ["expressive", "bright"]),
    (["strings", "viola"], ["classical", "orchestral"], ["warm", "mellow"]),
    (["strings", "cello"], ["classical", "cinematic"], ["deep", "rich"]),
    (["strings", "double-bass"], ["jazz", "orchestral"], ["deep", "woody"]),
    (["strings", "strings"], ["cinematic", "orchestral"], ["tremolo", "tense"]),
    (["strings", "pizzicato"], ["orchestral", "classical"], ["plucked", "playful"]),
    (["strings", "harp"], ["classical", "cinematic"], ["delicate", "sparkling"]),
    (["percussion", "timpani"], ["orchestral", "cinematic"], ["dramatic", "powerful"]),
    (["strings", "fiddle"], ["irish", "bluegrass"], ["lively", "rustic"]),
    (["strings", "strings", "ensemble"], ["orchestral", "cinematic"], ["lush", "bright"]),
    (["strings", "strings", "ensemble"], ["orchestral", "ambient"], ["lush", "warm"]),
    (["strings", "synth-strings"], ["disco", "synth-pop"], ["lush", "retro"]),
    (["strings", "synth-strings"], ["synth-pop", "ambient"], ["warm", "analog"]),
    (["ensemble", "choir"], ["classical", "gospel"], ["majestic", "airy"]),
    (["ensemble", "choir", "vocal"], ["pop", "ambient"], ["soft", "breathy"]),
    (["ensemble", "synth", "vocal"], ["synth-pop", "ambient"], ["synthetic", "airy"]),
    (["ensemble", "orchestral"], ["hip-hop", "cinematic"], ["dramatic", "punchy"]),
    (["ensemble", "orchestral"], ["cinematic", "orchestral"], ["lush", "epic"]),
    (["ensemble", "orchestral", "layered"], ["cinematic", "trailer"], ["epic", "majestic"]),
    (["brass", "trumpet"], ["jazz", "latin"], ["bright", "bold"]),
    (["brass", "trombone"], ["jazz", "ska"], ["brassy", "warm"]),
    (["brass", "tuba"], ["marching", "polka"], ["deep", "round"]),
    (["brass", "trumpet"], ["jazz", "lounge"], ["muted", "intimate"]),
    (["brass", "french-horn"], ["orchestral", "cinematic"], ["noble", "warm"]),
    (["brass", "trumpet", "ensemble"], ["funk", "ska"], ["powerful", "brassy"]),
    (["brass", "synth-brass"], ["synth-pop", "retro"], ["brassy", "analog"]),
    (["brass", "synth-brass"], ["synth-pop", "funk"], ["bright", "bold"]),
    (["brass", "french-horn"], ["orchestral", "classical"], ["noble", "mellow"]),
    (["reed", "saxophone"], ["smooth-jazz", "jazz"], ["bright", "expressive"]),
    (["reed", "saxophone"], ["jazz", "R&B"], ["soulful", "smooth"]),
    (["reed", "saxophone"], ["jazz", "blues"], ["warm", "soulful"]),
    (["reed", "saxophone"], ["jazz", "ska"], ["deep", "raw"]),
    (["reed", "oboe"], ["classical", "orchestral"], ["nasal", "melancholy"]),
    (["reed", "english-horn"], ["classical", "orchestral"], ["mellow", "melancholy"]),
    (["reed", "bassoon"], ["classical", "orchestral"], ["woody", "playful"]),
    (["reed", "clarinet"], ["klezmer", "jazz"], ["woody", "warm"]),
    (["pipe", "piccolo"], ["marching", "orchestral"], ["high", "bright"]),
    (["pipe", "flute"], ["classical", "new-age"], ["airy", "gentle"]),
    (["pipe", "recorder"], ["baroque", "folk"], ["gentle", "woody"]),
    (["pipe", "pan-flute"], ["world", "new-age"], ["breathy", "airy"]),
    (["pipe", "bottle"], ["experimental", "ambient"], ["breathy", "soft"]),
    (["pipe", "shakuhachi"], ["japanese", "ambient"], ["breathy", "meditative"]),
    (["pipe", "whistle"], ["irish", "celtic"], ["bright", "lively"]),
    (["pipe", "ocarina"], ["folk", "world"], ["sweet", "round"]),
    (["ethnic", "sitar"], ["indian", "psychedelic"], ["twangy", "exotic"]),
    (["ethnic", "banjo"], ["bluegrass", "country"], ["twangy", "bright"]),
    (["ethnic", "shamisen"], ["japanese", "world"], ["plucked", "exotic"]),
    (["ethnic", "koto"], ["japanese", "world"], ["plucked", "delicate"]),
    (["ethnic", "kalimba"], ["world", "ambient"], ["sweet", "plucked"]),
    (["ethnic", "bagpipes"], ["scottish", "celtic"], ["droning", "nasal"]),
    (["ethnic", "shenai"], ["indian", "world"], ["nasal", "exotic"]),
    (["percussion", "steel-drums"], ["caribbean", "reggae"], ["tropical", "bright"]),
    (["percussion", "taiko"], ["japanese", "cinematic"], ["powerful", "deep"]),
    (["percussion", "tom"], ["rock", "pop"], ["punchy", "round"]),
    (["percussion", "synth-drum"], ["disco", "retro"], ["electronic", "punchy"]),
]

ID_EXCEPTIONS = {"Lo-fi Beats": "lofi_beats", "Piano & Strings": "piano_and_strings"}


def preset_id(name):
    if name in ID_EXCEPTIONS:
        return ID_EXCEPTIONS[name]
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")


def number(key, value, whole):
    if whole or key in WHOLE_FLOATS and float(value).is_integer():
        return int(round(value))
    return round(float(value), 6)


def synth_parameters(values, block):
    out = {}
    for key, lo, hi, whole in SYNTH_PARAMS:
        if block == "old" and key in NOT_IN_OLD:
            continue
        if block == "mid" and key in LFO2:
            continue
        v = values[key]
        if not lo <= v <= hi:
            sys.exit(f"{key} = {v} outside {lo}..{hi}")
        out["synth_" + key] = number(key, v, whole)
    return out


def tags(instrument, genre, character):
    for group, vocab, words in (("instrument", INSTRUMENT_VOCAB, instrument), ("genre", GENRE_VOCAB, genre),
                                ("character", CHARACTER_VOCAB, character)):
        for w in words:
            if w not in vocab:
                sys.exit(f"{group} tag {w!r} is not in the vocabulary")
    return {"instrument": instrument, "genre": genre, "character": character}


def build():
    presets = []
    assert len(SYNTH_A_PRESETS) == 50 and len(SYNTH_B_PRESETS) == 25
    assert len(DRUM_TAGS) == 50 and len(SAMPLER_TAGS) == 102 and len(SAMPLER_VALUES) == 102
    for name, (instrument, genre, character, values) in zip(SYNTH_A, SYNTH_A_PRESETS):
        presets.append({"id": preset_id(name), "name": name, "tags": tags(instrument, genre, character),
                        "parameters": synth_parameters(values, "old"), "engine": "synth"})
    for kit, (name, (kind, genre, character)) in enumerate(zip(DRUM_NAMES, DRUM_TAGS)):
        presets.append({"id": preset_id(name), "name": name, "engine": "drums",
                        "tags": tags(["drums", kind], genre, character), "parameters": {"drum_kit": kit}})
    for name, (program, bank, volume, rev), (instrument, genre, character) in zip(SAMPLER_NAMES, SAMPLER_VALUES,
                                                                                  SAMPLER_TAGS):
        presets.append({"id": preset_id(name), "name": name, "engine": "sampler",
                        "tags": tags(instrument, genre, character),
                        "parameters": {"sampler_program": program, "sampler_bank": bank,
                                       "sampler_volume": volume, "sampler_reverb": rev}})
    for i, (name, (instrument, genre, character, values)) in enumerate(zip(SYNTH_B, SYNTH_B_PRESETS)):
        presets.append({"id": preset_id(name), "name": name, "engine": "synth",
                        "tags": tags(instrument, genre, character),
                        "parameters": synth_parameters(values, "mid" if i < 8 else "all")})
    return presets


def write(presets, path):
    # Entries 0 to 99 one key per line, the rest one entry per line; LF, no final line end.
    parts = []
    for i, p in enumerate(presets):
        if i < 100:
            parts.append("\n".join("  " + line for line in json.dumps(p, indent=2).split("\n")))
        else:
            parts.append("  " + json.dumps(p, separators=(", ", ": ")))
    text = "[\n" + ",\n".join(parts) + "\n]"
    text.encode("ascii")
    with open(path, "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    write(build(), sys.argv[1] if len(sys.argv) > 1 else "factory_presets.json")
