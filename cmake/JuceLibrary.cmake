# JUCE 7.0.5's module targets are INTERFACE libraries with INTERFACE sources: every target that
# linked them would compile all of JUCE again. They are compiled once here, into trisep_juce, and
# every other target links this library. The configuration flags are PUBLIC so that every target
# that includes JUCE headers sees exactly the same configuration. JUCE's recommended optimisation
# (-O3 in Release, what CMake's Release flags give every target anyway) is PRIVATE, so that a
# target may choose another level (the test programs, tests/CMakeLists.txt).
add_library(trisep_juce STATIC)

target_link_libraries(trisep_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_opengl
        juce::juce_recommended_config_flags
    PUBLIC
        juce::juce_recommended_warning_flags)

# JUCE's FFT runs on FFTW (JUCE_DSP_USE_STATIC_FFTW below), the same static library as the
# spectral room's (cmake/Fftw.cmake).
target_link_libraries(trisep_juce PUBLIC trisep_fftw)

target_compile_definitions(trisep_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_DSP_USE_STATIC_FFTW=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Re-export what the modules give their users (include folders and JUCE_MODULE_AVAILABLE_*
# definitions) without re-exporting their sources.
set(_trisep_juce_modules juce_audio_utils juce_audio_formats juce_dsp juce_opengl
    juce_audio_processors juce_audio_devices juce_audio_basics juce_gui_extra juce_gui_basics
    juce_graphics juce_data_structures juce_events juce_core)
foreach(_m IN LISTS _trisep_juce_modules)
    target_include_directories(trisep_juce INTERFACE
        $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(trisep_juce INTERFACE
        $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

# Debian strips JUCE's bundled codecs: link the system ones.
target_link_libraries(trisep_juce PUBLIC FLAC vorbis vorbisenc vorbisfile ogg png jpeg z)

set_target_properties(trisep_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# JUCE's FLAC reader shifts negative samples left (juce_FlacAudioFormat.cpp, readSamples): undefined
# before C++20 and what every compiler does anyway. It is not our code, so UBSan skips that check
# in that module only.
if(TRISEP_SANITIZER STREQUAL "address")
    set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
endif()

# trisep_add_juce_host(<name> MODULES <module>... [DEFINITIONS <definition>...])
# A JUCE library of the test hosts' own, with VST3 hosting switched on, compiled from MODULES and
# exporting what they and the modules below them give their users. Hosting code needs JUCE
# compiled with the host formats on; that configuration must not reach the plug-in (its VST3
# wrapper and the VST3 host define the same SDK symbols), so the hosts get a JUCE apart, built
# only with the tests. DEFINITIONS adds to the configuration (other host formats, codecs off).
function(trisep_add_juce_host name)
    cmake_parse_arguments(PARSE_ARGV 1 _host "" "" "MODULES;DEFINITIONS")
    add_library(${name} STATIC)
    list(TRANSFORM _host_MODULES PREPEND juce:: OUTPUT_VARIABLE _targets)
    # At -O1, not JUCE's recommended -O3: the hosts' JUCE is test code that only passes buffers and
    # calls to the plug-in, which keeps its own optimisation, and -O1 halves its compile time.
    # At that level gcc 12 takes the iterator that JUCE's ListenerList keeps for the duration of a
    # call for a dangling pointer; -O3 inlines it away.
    target_link_libraries(${name} PRIVATE ${_targets})
    target_compile_options(${name} PRIVATE -O1 $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
    target_compile_definitions(${name}
        PUBLIC
            JUCE_PLUGINHOST_VST3=1
            ${_host_DEFINITIONS}
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_STRICT_REFCOUNTEDPOINTER=1)
    foreach(_m IN LISTS _host_MODULES ITEMS juce_audio_basics juce_gui_extra juce_gui_basics
            juce_graphics juce_data_structures juce_events juce_core)
        target_include_directories(${name} INTERFACE
            $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${name} INTERFACE
            $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    # The image codecs: the system's on Linux, where Debian strips JUCE's bundled ones; the
    # cross-built static libraries on Windows (cmake/Windows.cmake).
    target_link_libraries(${name} PUBLIC png jpeg z)
endfunction()
