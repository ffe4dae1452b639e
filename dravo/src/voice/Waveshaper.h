/*
 * Holds a curve type and a drive and bends single samples by them; a fresh object passes its input
 * through unchanged.
 */
#pragma once

// Static distortion placed before the voice's filter.
class Waveshaper
{
public:
    enum class Type : int
    {
        Off = 0,
        SoftClip = 1,
        HardClip = 2,
        Fold = 3,
        Crush = 4
    };

    void setType (Type t) noexcept { type = t; }
    void setDrive (float newDrive) noexcept;
    float process (float x) const noexcept;

    Type getType() const noexcept { return type; }
    float getDrive() const noexcept { return drive; }
    float getGain() const noexcept { return gain; }

private:
    Type type = Type::Off;
    float drive = 0.0f;
    // Derived from drive by setDrive: 1 at drive 0, 20 at drive 1.
    float gain = 1.0f;
};
