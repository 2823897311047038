# Each folder under src/ is a room with one library of the same name. Code includes another
# room's header as "room/File.h". A library does not export src/ as its include root: it exports a
# folder in the build tree that holds a single link named after its room, so a target sees exactly
# the rooms it links, and an include of a room it does not link (a room above it) fails to compile.
function(trisep_room_include_root target)
    get_filename_component(_room "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    set(_root "${PROJECT_BINARY_DIR}/include-roots/${_room}")
    file(MAKE_DIRECTORY "${_root}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${_root}/${_room}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${_root}")
endfunction()
