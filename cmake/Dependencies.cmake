# Every library comes from Debian (installed by scripts/bootstrap).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Debian's JUCE leaves out the codec and image sources it carries upstream and
# expects the system libraries instead.
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl)

pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
# Outside XML and audio files are read through parsers that are fuzzed where
# they are made.
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

find_package(nlohmann_json 3.10 REQUIRED)

if(KORIMBALE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KORIMBALE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
