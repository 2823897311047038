# Where `cmake --install` and the Debian package put things (prefix /usr/local by default, /usr in
# the package):
#   lib/vst3/VT_Trisep.vst3, lib/lv2/VT_Trisep.lv2     the plug-in bundles, where hosts look
#   bin/VT_Trisep, bin/trisep                          the Standalone and the command-line tool
#   share/doc/vt-trisep/                               manual PDF, README, licence
#   share/man/man1/trisep.1.gz, VT_Trisep.1.gz         manual pages of the tool and the Standalone
#   share/bash-completion/completions/trisep           the tool's bash completion
#   share/applications, share/icons/hicolor            the Standalone's desktop entry and icon
# Plug-in folders are not GNUInstallDirs' LIBDIR: hosts search lib/vst3 and lib/lv2 under the
# prefix, never a multiarch folder such as lib/x86_64-linux-gnu.
include(GNUInstallDirs)

set(TRISEP_INSTALL_VST3DIR "lib/vst3" CACHE STRING "VST3 bundle folder, relative to the prefix")
set(TRISEP_INSTALL_LV2DIR "lib/lv2" CACHE STRING "LV2 bundle folder, relative to the prefix")
set(TRISEP_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vt-trisep")

set(_packaging "${PROJECT_SOURCE_DIR}/packaging")

# Manual pages and Debian changelogs are installed gzipped; -n keeps name and time out of the
# header, so the same source gives the same bytes.
configure_file("${PROJECT_SOURCE_DIR}/src/cli/trisep.1.in" "${PROJECT_BINARY_DIR}/trisep.1" @ONLY)
configure_file("${_packaging}/VT_Trisep.1.in" "${PROJECT_BINARY_DIR}/VT_Trisep.1" @ONLY)
configure_file("${_packaging}/changelog" "${PROJECT_BINARY_DIR}/changelog" COPYONLY)
set(_gzipped)
foreach(_file trisep.1 VT_Trisep.1 changelog)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${_file}.gz"
        COMMAND sh -c "gzip -9n -c ${_file} > ${_file}.gz"
        DEPENDS "${PROJECT_BINARY_DIR}/${_file}"
        WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
        VERBATIM)
    list(APPEND _gzipped "${PROJECT_BINARY_DIR}/${_file}.gz")
endforeach()
add_custom_target(trisep_install_files ALL DEPENDS ${_gzipped})
# The completion is made from a template by a program of the tool's (src/cli).
add_dependencies(trisep_install_files trisep_completion)

# What gets installed resolves every symbol at load, so that the loader can make the whole offset
# table read-only (full RELRO, Debian's "bindnow" hardening); loading takes a few milliseconds more.
set(_installed trisep)
if(TRISEP_BUILD_PLUGIN)
    list(APPEND _installed VT_Trisep_VST3 VT_Trisep_LV2 VT_Trisep_Standalone VT_Trisep_Stems_VST3
        VT_Trisep_Stems_LV2)
endif()
foreach(_target IN LISTS _installed)
    target_link_options(${_target} PRIVATE LINKER:-z,now)
endforeach()

install(TARGETS trisep RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_BINARY_DIR}/trisep.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_BINARY_DIR}/trisep.bash-completion"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions"
    RENAME trisep)
install(FILES
        "${PROJECT_SOURCE_DIR}/README.md"
        "${PROJECT_SOURCE_DIR}/src/resources/VT_manual.pdf"
        "${_packaging}/copyright"
    DESTINATION "${TRISEP_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${TRISEP_INSTALL_DOCDIR}"
    COMPONENT licence)

if(TRISEP_BUILD_PLUGIN)
    # The bundles are rebuilt from their parts so that install(TARGETS) can strip the binaries.
    # Plug-in modules are opened by hosts, never executed: no execute bit.
    set(_module_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # VT_Trisep and its Stems variant side by side, each in a bundle of its own.
    foreach(_plugin VT_Trisep VT_Trisep_Stems)
        install(TARGETS ${_plugin}_VST3
            LIBRARY DESTINATION
                "${TRISEP_INSTALL_VST3DIR}/${_plugin}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux"
            PERMISSIONS ${_module_permissions}
            COMPONENT plugins)
        install(TARGETS ${_plugin}_LV2
            LIBRARY DESTINATION "${TRISEP_INSTALL_LV2DIR}/${_plugin}.lv2"
            PERMISSIONS ${_module_permissions}
            COMPONENT plugins)
        install(DIRECTORY "$<TARGET_FILE_DIR:${_plugin}_LV2>/"
            DESTINATION "${TRISEP_INSTALL_LV2DIR}/${_plugin}.lv2"
            COMPONENT plugins
            FILES_MATCHING PATTERN "*.ttl")
    endforeach()

    install(TARGETS VT_Trisep_Standalone RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES "${PROJECT_BINARY_DIR}/VT_Trisep.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${_packaging}/vt-trisep.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
    set(_icons "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor")
    set(_resources "${PROJECT_SOURCE_DIR}/src/resources")
    install(FILES "${_resources}/artwork/icon.svg" DESTINATION "${_icons}/scalable/apps"
        RENAME vt-trisep.svg)
    install(FILES "${_resources}/icon_48.png" DESTINATION "${_icons}/48x48/apps"
        RENAME vt-trisep.png)
    install(FILES "${_resources}/icon_256.png" DESTINATION "${_icons}/256x256/apps"
        RENAME vt-trisep.png)
endif()

# Only in the Debian package: its changelog, and the manual's entry in Debian's documentation
# index (which names /usr paths). The licence text itself is left out there, as Debian keeps it in
# /usr/share/common-licenses and the copyright file points to it.
install(FILES "${PROJECT_BINARY_DIR}/changelog.gz"
    DESTINATION "${TRISEP_INSTALL_DOCDIR}"
    COMPONENT debian
    EXCLUDE_FROM_ALL)
install(FILES "${_packaging}/doc-base"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc-base"
    RENAME vt-trisep
    COMPONENT debian
    EXCLUDE_FROM_ALL)

include(cmake/Package.cmake)
