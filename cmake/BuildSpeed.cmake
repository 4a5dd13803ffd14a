# Build speed without changing what is built: a compiler cache and a faster linker, each used when
# the machine has it (scripts/install-deps.sh installs both; a build without them is the same).
option(KORVALIN_CCACHE "Compile through ccache when it is installed" ON)
option(KORVALIN_MOLD "Link native programs with mold when it is installed" ON)

if(KORVALIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(KORVALIN_CCACHE_PROGRAM ccache)
    if(KORVALIN_CCACHE_PROGRAM)
        set(CMAKE_C_COMPILER_LAUNCHER ${KORVALIN_CCACHE_PROGRAM})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${KORVALIN_CCACHE_PROGRAM})
    endif()
endif()

# mold links ELF only: the Windows cross build keeps the toolchain's own linker.
if(KORVALIN_MOLD AND NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_program(KORVALIN_MOLD_PROGRAM mold)
    if(KORVALIN_MOLD_PROGRAM)
        add_link_options(-fuse-ld=mold)
    endif()
endif()
