# Fails when translations/korvalin_en.ts misses a text of the sources or keeps one they no longer
# have: lupdate run over the sources into a copy of the file must leave the copy unchanged.
# -D LUPDATE=... TS=... SCRATCH=<folder> INCLUDE=<project folder> SOURCES="a|b|..."
# The copy goes into a folder of this run's own (mktemp -d), so runs at once never share it.
string(REPLACE "|" ";" SOURCES "${SOURCES}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND mktemp -d "${SCRATCH}/ts-XXXXXX" OUTPUT_VARIABLE work
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(COPY "${work}/korvalin_en.ts")
file(COPY_FILE "${TS}" "${COPY}")
execute_process(
    COMMAND "${LUPDATE}" -I "${INCLUDE}" -locations none -no-obsolete
            ${SOURCES} -ts "${COPY}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "lupdate failed: ${errors}")
endif()
file(READ "${TS}" committed)
file(READ "${COPY}" updated)
file(REMOVE_RECURSE "${work}")
if(NOT committed STREQUAL updated)
    message(FATAL_ERROR "translations/korvalin_en.ts is not current with the sources: run "
                        "`cmake --build build --target update_translations` and translate the "
                        "new texts (docs/translations.md)")
endif()
