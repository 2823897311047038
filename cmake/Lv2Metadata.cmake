# Run with `cmake -DBUNDLE=<folder of the .lv2 bundle> -P Lv2Metadata.cmake` after JUCE's LV2
# helper has written the bundle's Turtle files. JUCE 7.0.5 writes them from fixed text: the
# class is plain lv2:Plugin, the audio ports are "Audio In 1" whatever their designation, an
# empty maker email becomes an empty link, and each program becomes a preset. This gives hosts
# what the plug-in is instead.
foreach(_file dsp.ttl manifest.ttl)
    set(_path "${BUNDLE}/${_file}")
    file(READ "${_path}" _ttl)
    # The class that fits: it works on the signal's spectrum.
    string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:SpectralPlugin , lv2:Plugin ;\n\tdoap:name"
        _ttl "${_ttl}")
    # No email is published: leave the property out rather than link to nothing.
    string(REPLACE "\t\tfoaf:mbox <> ;\n" "" _ttl "${_ttl}")
    # Ports take the name of the channel their group designates.
    string(REGEX REPLACE "lv2:name \"Audio (In|Out) [0-9]+\" ;(\n\t\t[^\n]*\n\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#)left>"
        "lv2:name \"Left\" ;\\2left>" _ttl "${_ttl}")
    string(REGEX REPLACE "lv2:name \"Audio (In|Out) [0-9]+\" ;(\n\t\t[^\n]*\n\t\tlv2:designation <http://lv2plug.in/ns/ext/port-groups#)right>"
        "lv2:name \"Right\" ;\\2right>" _ttl "${_ttl}")
    # Ports of an auxiliary output (the Stems variant's components) also take their group's name,
    # for hosts that list ports without their groups. The main output (group 1) keeps plain names.
    foreach(_n RANGE 2 9)
        if(_ttl MATCHES "plug:output_group_${_n}\n\ta pg:OutputGroup ;\n\tlv2:name \"([^\"]*)\"")
            set(_name "${CMAKE_MATCH_1}")
            string(REGEX REPLACE "lv2:name \"(Left|Right)\" ;(\n\t\tpg:group plug:output_group_${_n} ;)"
                "lv2:name \"${_name} \\1\" ;\\2" _ttl "${_ttl}")
        endif()
    endforeach()
    # The one program is whatever the controls are set to: as a preset it would restore nothing,
    # and a host offering it would seem to reset the controls while leaving them as they are.
    string(REGEX REPLACE "<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n[^\n]*\n\trdfs:label \"[^\"\n]*\" ;\n[^\n]*\n\n?"
        "" _ttl "${_ttl}")
    file(WRITE "${_path}" "${_ttl}")
endforeach()
