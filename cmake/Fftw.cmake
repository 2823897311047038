# FFTW in single precision, as the INTERFACE target trisep_fftw: the spectral room's FFT and
# JUCE's dsp module (JUCE_DSP_USE_STATIC_FFTW) both link it, so neither reaches it through the
# other. It is linked statically, so the plug-in bundles carry their FFT engine with them (Debian's
# libfftw3f.a is position-independent). Its planner is made thread-safe by src/spectral/RealFft.cpp
# through FFTW's planner hooks (Debian's libfftw3f_threads.a, which would do the same, is not
# position-independent).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED fftw3f)
find_library(TRISEP_FFTW3F_STATIC NAMES libfftw3f.a HINTS ${FFTW3F_LIBRARY_DIRS} REQUIRED)
find_package(Threads REQUIRED)

add_library(trisep_fftw INTERFACE)
target_include_directories(trisep_fftw INTERFACE ${FFTW3F_INCLUDE_DIRS})
target_link_libraries(trisep_fftw INTERFACE ${TRISEP_FFTW3F_STATIC} Threads::Threads m)

# trisep_keep_static_libs_inside(<target>...): a shared object of ours (a plug-in, the Python
# module) exports its own entry points only, nothing of the static libraries inside it. Exported,
# the static FFTW (and our answer to its AVX test) is interposed by a host process that has loaded
# FFTW already, as Ardour has: our transforms then run the host's copy, with other codelets and
# other bits than the offline tool, and its planner is shared with the host's threads.
function(trisep_keep_static_libs_inside)
    if(UNIX AND NOT APPLE)
        foreach(_target IN LISTS ARGN)
            target_link_options(${_target} PRIVATE -Wl,--exclude-libs,ALL)
        endforeach()
    endif()
endfunction()
