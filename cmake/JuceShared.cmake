# The application side compiles the JUCE modules once, into korimbale_juce, and
# every app-side library, program and test links that one library. Dravo gets
# its own copy through juce_add_plugin, as a plug-in must.

add_library(korimbale_juce STATIC)
if(KORIMBALE_FUZZ)
  # The LV2 host libraries inside JUCE call their C callbacks through pointers
  # of another function type, which UBSan's function check stops on while the
  # engine starts, before any fuzz input; the check stays on for our code.
  target_compile_options(korimbale_juce PRIVATE -fno-sanitize=function)
endif()

target_link_libraries(korimbale_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_cryptography
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::JUCE_SYSTEM_LIBS
    Threads::Threads
    ${CMAKE_DL_LIBS})

target_compile_definitions(korimbale_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_VST=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XSHM=1
    JUCE_USE_XRENDER=1
    JUCE_USE_XCURSOR=1
  INTERFACE
    $<TARGET_PROPERTY:korimbale_juce,COMPILE_DEFINITIONS>)

target_include_directories(korimbale_juce
  INTERFACE $<TARGET_PROPERTY:korimbale_juce,INCLUDE_DIRECTORIES>)

set_target_properties(korimbale_juce PROPERTIES
  POSITION_INDEPENDENT_CODE TRUE
  VISIBILITY_INLINES_HIDDEN TRUE)

# The assistant's generated audio comes as WAV or MP3: JUCE's MP3 reader is
# compiled into its formats module alone, so nothing else is rebuilt for it
# (code that names the reader defines the switch before including JUCE).
get_target_property(_juce_formats_sources juce::juce_audio_formats INTERFACE_SOURCES)
foreach(_source ${_juce_formats_sources})
  if(_source MATCHES "juce_audio_formats\\.cpp$")
    set_source_files_properties("${_source}" TARGET_DIRECTORY korimbale_juce PROPERTIES COMPILE_DEFINITIONS JUCE_USE_MP3AUDIOFORMAT=1)
  endif()
endforeach()

# The sign-in sheet's web view (juce::WebBrowserComponent over WebKitGTK,
# loaded at run time): switched on only where it is compiled, JUCE's GUI
# extras and the one source that embeds it, so nothing else is rebuilt.
pkg_check_modules(WEBKIT2GTK REQUIRED webkit2gtk-4.0 gtk+-3.0)
set(KORIMBALE_WEB_BROWSER_OPTIONS -UJUCE_WEB_BROWSER -DJUCE_WEB_BROWSER=1)
get_target_property(_juce_gui_extra_sources juce::juce_gui_extra INTERFACE_SOURCES)
foreach(_source ${_juce_gui_extra_sources})
  if(_source MATCHES "juce_gui_extra\\.cpp$")
    set_source_files_properties("${_source}" TARGET_DIRECTORY korimbale_juce PROPERTIES
      COMPILE_OPTIONS "${KORIMBALE_WEB_BROWSER_OPTIONS}"
      INCLUDE_DIRECTORIES "${WEBKIT2GTK_INCLUDE_DIRS}")
  endif()
endforeach()
