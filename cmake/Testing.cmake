# Tests are GoogleTest programs registered with ctest under one of the labels
# scripts/test knows how to serve: unit, device, gui, net, plugin, keyring.
if(NOT KORIMBALE_BUILD_TESTS)
  function(korimbale_add_test)
  endfunction()
  return()
endif()

enable_testing()
include(GoogleTest)

set(KORIMBALE_TEST_LABELS unit device gui net plugin keyring)

# korimbale_juce_test_main: a gtest main that brings up JUCE (message manager
# on the main thread) around the whole run, for tests of app-side code.
add_library(korimbale_juce_test_main STATIC
  "${CMAKE_SOURCE_DIR}/tests/support/JuceTestMain.cpp")
target_link_libraries(korimbale_juce_test_main PUBLIC korimbale_juce GTest::gtest GTest::gmock)

# korimbale_add_test(NAME LABEL <label> SOURCES ... [LIBS ...] [NO_JUCE_MAIN] [TIMEOUT s])
# Every TEST of the program becomes its own ctest case carrying the label.
function(korimbale_add_test name)
  cmake_parse_arguments(T "NO_JUCE_MAIN" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL IN_LIST KORIMBALE_TEST_LABELS)
    message(FATAL_ERROR "korimbale_add_test(${name}): LABEL must be one of ${KORIMBALE_TEST_LABELS}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_NO_JUCE_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} korimbale_juce_test_main)
  endif()
  korimbale_warnings(${name})
  # Tests that play through the one JACK server take turns: real-time
  # deadlines don't survive a crowd of clients on a loaded machine.
  set(_props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_LABEL STREQUAL "device")
    list(APPEND _props RESOURCE_LOCK jack_server)
  endif()
  # Windows take turns on the one X display too: a window raised there takes
  # the keyboard, and the scripts' keys and clicks go to whatever window is
  # focused or under the pointer, whichever program it belongs to.
  if(T_LABEL STREQUAL "gui")
    list(APPEND _props RESOURCE_LOCK x_display)
  endif()
  # Keyring tests take turns on the one keyring daemon: a sign-in at start
  # deletes the earlier version's item, one item every test shares, and when
  # two clients delete it at once the daemon refuses the second and libsecret
  # then fails that client's next write.
  if(T_LABEL STREQUAL "keyring")
    list(APPEND _props RESOURCE_LOCK keyring)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_props}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# The sources keep the house layout of .clang-format.
add_test(NAME SourceLayout COMMAND "${CMAKE_SOURCE_DIR}/scripts/format" --check
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
set_tests_properties(SourceLayout PROPERTIES LABELS unit)
