# The Debian package, made by CPack from the install rules (scripts/package builds it):
# vt-trisep_<version>_<arch>.deb. Its library dependencies come from dpkg-shlibdeps; FFTW and
# JUCE are linked statically and so add none.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vt-trisep)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vantoke | Audio Plugins")
set(CPACK_PACKAGE_CONTACT "Vantoke Audio Plugins <plugins@vantoke.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see, as nothing links it: JUCE opens the X11 libraries with dlopen
# when a window opens (the Standalone, the plug-in's editor); `trisep plot` and `trisep demo` set
# their text in DejaVu Sans; the editor's help button opens the manual with xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core")
# bash-completion loads the tool's completion (which offers audio files as inputs).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "audio effect that splits sound into sines, transients and noise")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "VT_Trisep takes a sound apart into three layers: its steady tones (sines),
its attacks and hits (transients) and the rest (noise). Each layer can be
made louder or quieter by up to 12 dB, muted or soloed, above a chosen
frequency, while everything below it passes unchanged: bring the snap of a
drum loop forward, tame the breath in a vocal, or listen to the noise alone.
.
This package contains the effect as VST3 and LV2 plug-ins for music
programs (digital audio workstations), a stand-alone program that runs it
on the sound card's input, and the command-line tool trisep, which splits
audio files into the three layers and renders files through the effect.
VT_Trisep Stems, a second VST3 and LV2 plug-in, also puts each layer on an
output of its own, to be routed and processed apart in the host.")

# The default component holds everything a user gets from `cmake --install`; the plug-in bundles
# are a component of their own (scripts/install --user puts them elsewhere), and the package adds
# its changelog. The licence text component is left out: see Install.cmake.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};VT_Trisep;Unspecified;/"
    "${PROJECT_BINARY_DIR};VT_Trisep;plugins;/"
    "${PROJECT_BINARY_DIR};VT_Trisep;debian;/")

include(CPack)
