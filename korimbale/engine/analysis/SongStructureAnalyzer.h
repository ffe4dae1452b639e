#pragma once
// Sections of a song: timbre (MFCC) finds the boundaries through a
// self-similarity matrix and a checkerboard novelty curve; harmony (HPCP)
// and energy decide which sections belong together and what they are
// called. Only a band of the matrix around its diagonal is kept, as wide as
// the novelty kernel reaches, so memory grows with the song's length, not
// with its square.
#include <string>
#include <vector>

class SongStructureAnalyzer
{
public:
    struct Segment
    {
        double start = 0, end = 0;
        std::string label;
    };

    /** The diagonals |i - j| <= width of a symmetric matrix; entries outside
        read as 0. */
    class BandMatrix
    {
    public:
        BandMatrix() = default;
        BandMatrix (size_t n, int width);
        size_t size() const noexcept { return n; }
        int width() const noexcept { return w; }
        float at (size_t i, size_t j) const noexcept;
        void set (size_t i, size_t j, float v) noexcept;

    private:
        size_t n = 0;
        int w = 0;
        std::vector<float> values; // row i holds j = i .. i + w
    };

    bool isAvailable() const { return true; }

    /** {"segments":[{"end","label","start"}...]} or {"error": text}. */
    std::string analyze (const std::string& path) const;
    /** The same over a signal at 44.1 kHz that is already loaded. */
    std::string analyzeSignal (const std::vector<float>& signal) const;

    // The steps, public for their tests.
    void extractFeatures (const std::vector<float>& signal, double sampleRate, int frameSize, int hopSize,
                          std::vector<std::vector<float>>& mfcc, std::vector<std::vector<float>>& hpcp,
                          std::vector<float>& energy) const;
    static std::vector<std::vector<float>> smoothFeatures (const std::vector<std::vector<float>>&, int width);
    /** The cosine similarities within width diagonals. */
    static BandMatrix buildSelfSimilarityMatrix (const std::vector<std::vector<float>>&, int width);
    /** The half-width of the novelty kernel for n frames. */
    static int kernelWidth (size_t n);
    static std::vector<int> detectBoundaries (const BandMatrix&, float threshold);
    static std::vector<Segment> labelSections (const std::vector<int>& boundaries, const std::vector<std::vector<float>>& hpcp,
                                               const std::vector<float>& energy, int hopSize, double sampleRate);
    /** round (t * 100) / 100, halves away from zero. */
    static double roundTime (double t);
};
