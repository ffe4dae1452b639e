/*
 * Finds chords in notes or in pitch-class bins by scoring the twelve possible roots, and thins and
 * labels a timeline of chords. Both scorers replace their best only on a strictly higher score, so
 * a tie goes to the lower root. chromaOf brings a 36-bin profile into the order chordOfChroma
 * expects, with class 0 on C. Nothing is remembered between calls.
 */
#include "analysis/SongChords.h"

#include <algorithm>
#include <cmath>

namespace zorvi::analysis
{
// Low notes decide most cases. With a low C and E and G above it, root 0 gets 1.5 + 2 + 1 + 5 +
// 0.3 * 3 + 1 = 11.4, while root 9, not sounding but with its third and fifth present, gets 1.5 +
// 2 - 0.5 = 3.
std::optional<ScoredChord> chordOfNotes (const std::vector<WindowNote>& notes)
{
    std::vector<int> active, bass;
    double weight[12] = {};
    for (const auto& n : notes)
    {
        const int pc = ((n.pitchClass % 12) + 12) % 12;
        weight[pc] += n.low ? 3.0 : 1.0;
        if (std::find (active.begin(), active.end(), pc) == active.end())
            active.push_back (pc);
        if (n.low && std::find (bass.begin(), bass.end(), pc) == bass.end())
            bass.push_back (pc);
    }
    // Repeated classes count once, so octaves of two notes are not a chord.
    if (active.size() < 3)
        return std::nullopt;
    auto in = [] (const std::vector<int>& v, int pc) { return std::find (v.begin(), v.end(), pc % 12) != v.end(); };
    std::optional<ScoredChord> best;
    double bestScore = 0;
    for (int r = 0; r < 12; ++r)
    {
        const bool minorThird = in (active, r + 3), majorThird = in (active, r + 4), third = minorThird || majorThird;
        const bool fifth = in (active, r + 7), root = in (active, r), isBass = in (bass, r);
        // A root need not sound itself if its fifth does; without either a fifth or a low note of
        // its own it is no candidate.
        if (! fifth && ! isBass)
            continue;
        double score = 0;
        if (third)
            score += 1.5;
        if (fifth)
            score += 2.0;
        if (root)
            score += 1.0;
        if (isBass)
            score += 5.0;
        if (! bass.empty() && ! isBass)
            score -= 0.5;
        score += 0.3 * weight[r];
        if (third && fifth && root)
            score += 1.0;
        if (score > bestScore)
        {
            bestScore = score;
            best = ScoredChord { r, minorThird && ! majorThird, score };
        }
    }
    if (! best || best->score < 2.0)
        return std::nullopt;
    return best;
}

std::array<double, 12> chromaOf (const std::vector<float>& bins)
{
    // Bin 3g is the pitch of class g (counted from A); the bins on either side
    // lie a third of a semitone off it and belong to it too.
    std::array<double, 12> chroma {};
    const auto n = bins.size();
    // Too few bins give all zeros, which chordOfChroma answers with no chord.
    if (n < 36)
        return chroma;
    for (int m = 0; m < 12; ++m)
    {
        // Class 0 (C) is 3 above A, so it sums bins 8, 9 and 10. Class 9 (A) has centre 0 and
        // wraps round to bins 35, 0 and 1.
        const int g = (m + 3) % 12;
        const size_t centre = (size_t) (3 * g);
        chroma[(size_t) m] = (double) bins[(centre + 35) % 36] + bins[centre] + bins[(centre + 1) % 36];
    }
    return chroma;
}

std::optional<ScoredChord> chordOfChroma (std::array<double, 12> chroma)
{
    const double top = *std::max_element (chroma.begin(), chroma.end());
    if (top < 0.01)
        return std::nullopt;
    // After this the loudest class is 1, so the root limit of 0.15 and the bonuses weigh the same
    // for quiet and loud input.
    for (auto& c : chroma)
        c /= top;
    struct Template
    {
        std::vector<int> intervals;
        bool minor;
        double bonus;
        double otherThirdPenalty; // the third of the other quality counts against
        int otherThird;
    };
    // The bonus favours plain triads: classes 0, 4 and 7 at 1 score 3.6 as { 4, 7 } but 3.5 as {
    // 4, 7, 10 }, so the added note must exceed 0.1 to win. Where the penalty is 0, otherThird has
    // no effect. Shapes without a third are reported as not minor.
    static const Template templates[] = {
        { { 4, 7 }, false, 0.1, 0.5, 3 },
        { { 3, 7 }, true, 0.1, 0.5, 4 },
        { { 4, 7, 10 }, false, 0.0, 0.5, 3 },
        { { 3, 7, 10 }, true, 0.0, 0.0, 0 },
        { { 4, 7, 11 }, false, 0.0, 0.5, 3 },
        { { 3, 6 }, true, 0.1, 0.0, 0 },
        { { 5, 7 }, false, 0.1, 0.0, 0 },
        { { 2, 7 }, false, 0.1, 0.0, 0 },
    };
    std::optional<ScoredChord> best;
    double bestScore = -999;
    for (int r = 0; r < 12; ++r)
    {
        if (chroma[(size_t) r] < 0.15)
            continue;
        for (const auto& t : templates)
        {
            double score = 1.5 * chroma[(size_t) r] + t.bonus;
            for (int i : t.intervals)
                score += chroma[(size_t) ((r + i) % 12)];
            score -= t.otherThirdPenalty * chroma[(size_t) ((r + t.otherThird) % 12)];
            if (score > bestScore)
            {
                bestScore = score;
                best = ScoredChord { r, t.minor, score };
            }
        }
    }
    if (! best || best->score <= 0.5)
        return std::nullopt;
    return best;
}

std::vector<TimedChord> mergeChords (std::vector<TimedChord> chords)
{
    std::stable_sort (chords.begin(), chords.end(), [] (const TimedChord& a, const TimedChord& b) { return a.time < b.time; });
    std::vector<TimedChord> kept;
    for (const auto& c : chords)
    {
        if (kept.empty())
        {
            kept.push_back (c);
            continue;
        }
        const auto& last = kept.back();
        // Time is measured from the last chord kept, not the last one seen. With C at 0, G at 1.5
        // and G at 2.0, the first G is dropped and the second kept.
        if ((c.root != last.root || c.minor != last.minor) && c.time - last.time >= 2.0)
            kept.push_back (c);
    }
    return kept;
}

std::string romanNumeral (int root, bool minor, int keyRoot, bool keyIsMinor)
{
    // The degree of each interval above the key's root, with the sign that
    // takes the scale's own degree there: the major scale, or the natural
    // minor scale.
    static const char* const majorKey[12] = { "I", "bII", "II", "bIII", "III", "IV", "#IV", "V", "bVI", "VI", "bVII", "VII" };
    static const char* const minorKey[12] = { "I", "bII", "II", "III", "#III", "IV", "#IV", "V", "VI", "#VI", "VII", "#VII" };
    // The added 12 handles roots below the key: root 0 in key 9 gives -9, then 3, which is "III"
    // in minor.
    const int interval = ((root - keyRoot) % 12 + 12) % 12;
    std::string numeral = (keyIsMinor ? minorKey : majorKey)[interval];
    // Only the numeral changes case, since 'b' and '#' stay as they are: "bIII" becomes "biii".
    if (minor)
        for (auto& ch : numeral)
            ch = (char) std::tolower ((unsigned char) ch);
    return numeral;
}
} // namespace zorvi::analysis
