#pragma once
// What each source of the layer adds to the factory, and a helper to add a
// class under its name.
#include "Algorithm.h"

namespace mir::detail
{
void registerAudio (AlgorithmFactory&);
void registerSpectral (AlgorithmFactory&);
void registerTonal (AlgorithmFactory&);
void registerRhythm (AlgorithmFactory&);

template <typename T>
void add (AlgorithmFactory& f)
{
    f.add (T::algorithmName(), [] { return std::unique_ptr<Algorithm> (new T()); });
}
} // namespace mir::detail
