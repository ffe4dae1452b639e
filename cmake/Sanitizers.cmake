# KORIMBALE_SANITIZE builds every target, JUCE included, with ASan and UBSan, so
# a fault inside a JUCE callback into our code is caught too.
# UBSan's checks stay recoverable only so that the one report listed with its
# reason in scripts/ubsan.supp can be suppressed (a check built to abort
# ends the program before a suppression is looked at); scripts/test runs
# with halt_on_error=1, so every other report still ends the test.
if(KORIMBALE_SANITIZE)
  set(_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer)
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=address,undefined)
  message(STATUS "Sanitizers: address, undefined")
endif()

# KORIMBALE_TSAN builds every target, JUCE included, with ThreadSanitizer. Only
# the edit engine and the application's engine (and their tests) are
# configured then: they are what runs on more than one thread.
if(KORIMBALE_TSAN)
  if(KORIMBALE_SANITIZE)
    message(FATAL_ERROR "KORIMBALE_TSAN and KORIMBALE_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  message(STATUS "Sanitizers: thread")
endif()

# Warnings for our own code only; JUCE's sources are compiled without them.
function(korimbale_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
