# Makes one gzipped manual page with help2man from a built program's --help, in English.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DSUMMARY=... -DINCLUDE=... -DVERSION=... -DOUT=x.1.gz
#         -P ManPage.cmake
get_filename_component(_page "${OUT}" NAME_WLE)  # x.1
get_filename_component(_dir "${OUT}" DIRECTORY)
set(ENV{KORVALIN_LANG} en)
execute_process(
    COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --version-string=${VERSION}
            --name=${SUMMARY} --include=${INCLUDE} --output=${_dir}/${_page} ${PROGRAM}
    RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
# -n: no name or time stamp in the header, so the package is reproducible (lintian asks for it).
execute_process(COMMAND gzip -9nf ${_dir}/${_page} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${_page}")
endif()
