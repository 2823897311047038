# Sanitizer builds apply to every target of the tree, JUCE included, so that reports point at
# real code paths and not at mismatched instrumentation.
if(TRISEP_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TRISEP_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TRISEP_SANITIZER STREQUAL "")
    message(FATAL_ERROR "TRISEP_SANITIZER must be empty, 'address' or 'thread'")
endif()
