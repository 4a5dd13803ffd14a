# korvalin_embed_image(target file): binds an image container into the built target after every
# link, with the same step as `korvalin-image bind`, so that a build with KORVALIN_EMBEDDED_IMAGE
# and a program bound later carry their image in one format. The target must be one of the
# programs that look for a bound image. Strip before binding, never after: strip drops the image.
function(korvalin_embed_image target file)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "No image container at ${file}")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND korvalin-image bind $<TARGET_FILE:${target}> "${file}" -o $<TARGET_FILE:${target}>
        COMMENT "Binding ${file} into ${target}"
        VERBATIM)
    add_dependencies(${target} korvalin-image)
    # Another image file links the program again, and so binds the new image.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
endfunction()
