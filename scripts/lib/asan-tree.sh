# The ASan+UBSan tree (build-asan), one build for both the sanitizer tests (scripts/sanitize) and
# the fuzz targets (scripts/fuzz). It is built with clang, which libFuzzer needs, and every object
# carries libFuzzer's coverage hooks (-fsanitize=fuzzer-no-link): JUCE and the processor, the
# bulk of the work, are then compiled once for both instead of once per tree.
# Usage: . scripts/lib/asan-tree.sh; asan_tree_build [TARGET...]   (all targets when none)

asan_tree=build-asan

asan_tree_build()
{
    # A tree configured by another compiler keeps it (CMake ignores CC afterwards): start anew.
    if [ -f "$asan_tree/CMakeCache.txt" ] &&
        ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$asan_tree/CMakeCache.txt"; then
        echo "$asan_tree was configured with another compiler: removed to be built with clang-14"
        rm -rf "$asan_tree"
    fi
    local flags=-fsanitize=fuzzer-no-link
    CC=clang-14 CXX=clang++-14 TRISEP_TARGETS="$*" scripts/build "$asan_tree" \
        -DTRISEP_SANITIZER=address -DTRISEP_BUILD_FUZZ=ON -DTRISEP_BUILD_PLUGIN=OFF \
        -DTRISEP_BUILD_BENCH=OFF -DTRISEP_BUILD_STRESS=ON \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
}
