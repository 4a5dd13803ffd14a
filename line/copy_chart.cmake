# Copies the chart library into the pages' vendor folder; without it (npm not run) the pages show
# their tables and no charts, and the build says how to get it.
if(EXISTS ${SOURCE})
    file(COPY_FILE ${SOURCE} ${TARGET} ONLY_IF_DIFFERENT)
else()
    message(WARNING "korvalin-line: ${SOURCE} is missing: run scripts/line-web.sh (npm ci)")
endif()
