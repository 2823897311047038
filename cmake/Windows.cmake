# The Windows x86-64 build, cross-built from Debian by scripts/build-windows with
# cmake/WindowsToolchain.cmake: the plug-ins as VST3 (VT_Trisep also as Standalone), the
# command-line tool, and the
# programs that test them under Wine. The Linux-only parts (LV2, the Python module, benchmarks,
# fuzzing, the Linux test suite, packaging) are left out.
#
# Debian's JUCE links the system codec libraries by name (cmake/JuceLibrary.cmake). Here those
# names become imported targets of the static libraries that scripts/windows-deps cross-built, by
# full path: a plain -lz would pick the DLL import library of the MinGW sysroot.
set(_trisep_win_libs
    FLAC FLAC
    vorbisenc vorbisenc
    vorbisfile vorbisfile
    vorbis vorbis
    ogg ogg
    png png16
    jpeg jpeg
    z z)
while(_trisep_win_libs)
    list(POP_FRONT _trisep_win_libs _name _file)
    find_library(TRISEP_WIN_LIB_${_name} NAMES lib${_file}.a REQUIRED)
    add_library(${_name} STATIC IMPORTED)
    set_target_properties(${_name} PROPERTIES IMPORTED_LOCATION "${TRISEP_WIN_LIB_${_name}}")
endwhile()
set_target_properties(FLAC PROPERTIES INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
set_target_properties(vorbisenc vorbisfile PROPERTIES INTERFACE_LINK_LIBRARIES vorbis)
set_target_properties(vorbis PROPERTIES INTERFACE_LINK_LIBRARIES ogg)
set_target_properties(png PROPERTIES INTERFACE_LINK_LIBRARIES z)
set_target_properties(FLAC ogg vorbis png jpeg PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "${TRISEP_WIN_DEPS}/include")
# JUCE's JPEG loader includes jpeglib.h inside a namespace of its own; cmake/windows/jpeglib.h,
# found first, makes that work next to the Windows headers.
include_directories(BEFORE "${CMAKE_CURRENT_LIST_DIR}/windows")

# CLI11 (the command-line tool's parser) is header-only and lies in /usr/include among the Linux
# system's headers: only its own folder is shown to the cross compiler.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/cli11")
file(CREATE_LINK /usr/include/CLI "${CMAKE_BINARY_DIR}/cli11/CLI" SYMBOLIC)
include_directories(SYSTEM "${CMAKE_BINARY_DIR}/cli11")

include(cmake/Fftw.cmake)
include(cmake/JuceLibrary.cmake)
include(cmake/Rooms.cmake)
include(cmake/Version.cmake)

foreach(_room dsp spectral separation filters processor display gl resources editor audiofile
        cli)
    add_subdirectory(src/${_room})
endforeach()

# No LV2 on Windows: JUCE writes an LV2 bundle's Turtle files by running the built plug-in, which
# a cross build cannot do. The plug-in's own CMake asks for LV2 and post-processes that target;
# here the format is dropped and the post-build step of a target that does not exist is ignored.
function(juce_add_plugin target)
    cmake_parse_arguments(_trisep "" "" "FORMATS" ${ARGN})
    list(REMOVE_ITEM _trisep_FORMATS LV2)
    _juce_add_plugin(${target} ${_trisep_UNPARSED_ARGUMENTS} FORMATS ${_trisep_FORMATS})
endfunction()
cmake_policy(PUSH)
cmake_policy(SET CMP0040 OLD)
add_subdirectory(src/plugin)
cmake_policy(POP)

if(TRISEP_BUILD_TESTS)
    add_subdirectory(tests/windows)
endif()
