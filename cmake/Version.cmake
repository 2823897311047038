# The version has one source, project() in the top CMakeLists.txt. Code reads it from the
# generated TrisepVersion.h (trisep::versionString); the plug-in target from PROJECT_VERSION.
configure_file(${CMAKE_CURRENT_LIST_DIR}/TrisepVersion.h.in
    ${PROJECT_BINARY_DIR}/generated/TrisepVersion.h @ONLY)
add_library(trisep_version INTERFACE)
target_include_directories(trisep_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
