/*
 * Bends one sample at a time along the curve the type selects, after a gain that setDrive derives
 * from the drive; no state carries over from one sample to the next.
 */
#include "voice/Waveshaper.h"

#include <algorithm>
#include <cmath>

void Waveshaper::setDrive (float newDrive) noexcept
{
    drive = std::clamp (newDrive, 0.0f, 1.0f);
    gain = 1.0f + 19.0f * drive;
}

float Waveshaper::process (float x) const noexcept
{
    switch (type)
    {
        case Type::SoftClip:
            // Dividing by tanh (gain) brings an input of 1 back to 1 at every drive; gain starts
            // at 1, so the divisor isn't zero.
            return std::tanh (x * gain) / std::tanh (gain);

        case Type::HardClip:
            return std::clamp (x * gain, -1.0f, 1.0f);

        case Type::Fold:
        {
            float y = x * gain;
            // Reflects at the limits: 2.5 becomes -0.5 and the next pass stops.
            for (int i = 0; i < 4; ++i)
            {
                if (y > 1.0f)
                    y = 2.0f - y;
                else if (y < -1.0f)
                    y = -2.0f - y;
                else
                    break;
            }
            return y;
        }

        case Type::Crush:
        {
            const double y = static_cast<double> (x) * static_cast<double> (gain);
            const double steps = 256.0 - 252.0 * static_cast<double> (drive);
            return static_cast<float> (std::round (y * steps) / steps);
        }

        case Type::Off:
        default:
            return x;
    }
}
