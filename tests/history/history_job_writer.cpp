// A process that writes history rows as a front end's job would, for the tests that need several
// processes or one killed mid-job:
//   history_job_writer PATH jobs N   N jobs, each a started row then its finish; exit 0
//   history_job_writer PATH hang     one started row, "started" on stdout, then waits to be killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/job_history.h"
#include "tests/history/sample_job.h"

namespace {

int RunJobs(korvalin::JobHistory& history, const korvalin::JobFacts& facts, int count) {
    korvalin::WriteOutcome written;
    written.Result = korvalin::WriteResult::Written;
    written.Text = "Прошивка завершена успешно";
    korvalin::JobCounters counters;
    for (int job = 0; job < count; ++job) {
        const auto row = history.StartJob(facts);
        if (!row.has_value()) {
            return 1;
        }
        history.FinishJob(row, written, counters);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: history_job_writer PATH jobs N | PATH hang\n", stderr);
        return 2;
    }
    bool warned = false;
    korvalin::JobHistory history(argv[1], [&warned](const std::string& line) {
        warned = true;
        std::fprintf(stderr, "%s\n", line.c_str());
    });
    const korvalin::CurrentImage image = korvalin::test::SampleImage();
    const korvalin::JobFacts facts = korvalin::test::SampleFacts(image);
    const std::string mode = argv[2];
    if (mode == "jobs" && argc == 4) {
        const int failed = RunJobs(history, facts, std::atoi(argv[3]));
        return failed != 0 || warned ? 1 : 0;
    }
    if (mode == "hang") {
        if (!history.StartJob(facts).has_value()) {
            return 1;
        }
        std::puts("started");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
    return 2;
}
