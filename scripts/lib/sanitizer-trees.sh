# The two sanitizer trees, configured in one place so that every script that builds in one of them
# keeps its cache as the others left it.
# Usage: . scripts/lib/sanitizer-trees.sh; asan_tree_build [TARGET...]; tsan_tree_build [TARGET...]
# (all targets when none)

# ASan+UBSan (build-asan): one build for both the sanitizer tests (scripts/sanitize) and the fuzz
# targets (scripts/fuzz). It is built with clang, which libFuzzer needs, and every object carries
# libFuzzer's coverage hooks (-fsanitize=fuzzer-no-link): JUCE and the processor, the bulk of the
# work, are then compiled once for both instead of once per tree. clang is also the faster
# compiler here: gcc 12 took 128 s of CPU for JUCE's core module with ASan and UBSan at -O3,
# clang 14 37 s with the coverage hooks as well.
asan_tree=build-asan

# TSan (build-tsan): the thread stress program (scripts/stress) and, by hand, the tests
# (scripts/sanitize thread). At -O1, which halves the compile time of JUCE: the stress program runs
# for a fixed time, not a fixed amount of work, and TSan sees the same races at any level.
tsan_tree=build-tsan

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

tsan_tree_build()
{
    # JUCE's recommended flags add -O3 to Release builds only: this build type keeps -O1 for all.
    local flags="-O1 -DNDEBUG"
    CMAKE_BUILD_TYPE=RelWithDebInfo TRISEP_TARGETS="$*" scripts/build "$tsan_tree" \
        -DTRISEP_SANITIZER=thread -DTRISEP_BUILD_PLUGIN=OFF -DTRISEP_BUILD_BENCH=OFF \
        -DTRISEP_BUILD_STRESS=ON \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
}
