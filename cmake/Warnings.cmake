# Compiler warnings for every Korvalin target; as errors when KORVALIN_WERROR is on (CI).
option(KORVALIN_WERROR "Treat compiler warnings as errors" OFF)

function(korvalin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast
                                             -Woverloaded-virtual)
    if(KORVALIN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
