# KORIMBALE_FUZZ builds everything, JUCE included, with libFuzzer's coverage
# hooks and with ASan and UBSan, so the fuzz programs of fuzz/ can link
# libFuzzer. Only clang has libFuzzer; scripts/fuzz configures such a build
# in build-fuzz/.
if(KORIMBALE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORIMBALE_FUZZ needs clang (CC=clang CXX=clang++); scripts/fuzz sets it up")
  endif()
  if(KORIMBALE_SANITIZE)
    message(FATAL_ERROR "KORIMBALE_FUZZ brings its own sanitizers; leave KORIMBALE_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  message(STATUS "Fuzzing: libFuzzer, address, undefined")
endif()
