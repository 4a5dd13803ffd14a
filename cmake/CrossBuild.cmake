# What the Windows cross build takes from the host instead of find_package: the header-only
# libraries from Debian's /usr/include (only their own folders, never the host's C headers), and
# GoogleTest built from Debian's sources with the cross compiler. Each test program is one CTest
# test, run through CMAKE_CROSSCOMPILING_EMULATOR (Wine): one Wine start per program, not per case.

# Header-only libraries: a folder of links to their own include folders (and files).
set(_korvalin_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_korvalin_host_headers})
foreach(_korvalin_header_dir nlohmann CLI)
    if(NOT EXISTS ${_korvalin_host_headers}/${_korvalin_header_dir})
        file(CREATE_LINK /usr/include/${_korvalin_header_dir}
             ${_korvalin_host_headers}/${_korvalin_header_dir} SYMBOLIC)
    endif()
endforeach()
# SimpleIni is one header, linked on its own.
if(NOT EXISTS ${_korvalin_host_headers}/SimpleIni.h)
    file(CREATE_LINK /usr/include/SimpleIni.h ${_korvalin_host_headers}/SimpleIni.h SYMBOLIC)
endif()
foreach(_korvalin_target nlohmann_json::nlohmann_json CLI11::CLI11 SimpleIni::SimpleIni)
    add_library(${_korvalin_target} INTERFACE IMPORTED)
    set_target_properties(${_korvalin_target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_korvalin_host_headers})
endforeach()

if(NOT KORVALIN_BUILD_TESTS)
    return()
endif()

set(KORVALIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian googletest)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVALIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# gtest_discover_tests as the test folders call it, without listing the cases at build time (that
# would start Wine for every program twice): one test per call, with its filter and properties.
function(gtest_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "TEST_FILTER;TEST_LIST" "PROPERTIES")
    set(_name ${target})
    set(_command ${target})
    if(_arg_TEST_LIST)
        set(_name ${_arg_TEST_LIST})
    endif()
    if(_arg_TEST_FILTER)
        list(APPEND _command --gtest_filter=${_arg_TEST_FILTER})
    endif()
    add_test(NAME ${_name} COMMAND ${_command})
    # Name and value pairs; a property given an empty value is left unset.
    while(_arg_PROPERTIES)
        list(POP_FRONT _arg_PROPERTIES _property _value)
        if(NOT "${_value}" STREQUAL "")
            set_tests_properties(${_name} PROPERTIES ${_property} "${_value}")
        endif()
    endwhile()
endfunction()
