// The settings file's writes as the system sees them (Linux): a write stopped part-way by the
// process's file size limit, and the reads and writes of a start and an end counted by inotify.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "form/profile_file.h"
#include "form/settings_store.h"
#include "tests/files/file_size_limit.h"
#include "tests/form/form_support.h"

namespace korvalin::test {
namespace {

TEST(ProfileFile, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string old = "[COMMON]\nLastFile=/old.eraw\n[FILES]\n0=/a.eraw\n";
    dir.Write("s.ini", old);
    ProfileFile file(dir.File("s.ini"));
    // The new file would be longer than the limit: the write fails part-way, as a kill would stop
    // it.
    const int exitCode = RunWithFileSizeLimit(old.size() + 10, [&] {
        return file.WriteString("COMMON", "LastFile", std::string(500, 'n'));
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(dir.Read("s.ini"), old);
}

// Counts what happens to the files of a folder: whole reads and whole writes, through inotify.
class FolderWatch {
  public:
    explicit FolderWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    struct Counts {
        int Reads = 0;
        int Writes = 0;
    };
    // What happened since the last call.
    Counts Take() {
        Counts counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len == 0) {  // the folder itself, opened to make a rename durable
                    at += static_cast<ssize_t>(sizeof(inotify_event));
                    continue;
                }
                counts.Reads += (event->mask & IN_CLOSE_NOWRITE) != 0 ? 1 : 0;
                counts.Writes += (event->mask & IN_CLOSE_WRITE) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return counts;
    }

  private:
    int fd_;
};

TEST(SettingsStore, StartAndEndEachReadTheFileOnceAndTheEndWritesItOnce) {
    TempDir dir;
    std::string text = "[COMMON]\nMainForm=1,2\nLastFile=/last.eraw\n[FILES]\n";
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back("/images/" + std::to_string(i) + ".eraw");
        text += std::to_string(i) + "=" + files.back() + "\n";
    }
    dir.Write("s.ini", text);
    ProfileFile file(dir.File("s.ini"));
    FolderWatch watch(dir.Path());

    const SettingsOnStart read = ReadSettings(file);
    EXPECT_EQ(read.Files, files);
    const FolderWatch::Counts atStart = watch.Take();
    EXPECT_EQ(atStart.Reads, 1);
    EXPECT_EQ(atStart.Writes, 0);

    files.insert(files.begin(), "/images/new.eraw");
    EXPECT_EQ(WriteSettings(file, {"3,4", "/new.eraw", files, read.FileKeys}), std::nullopt);
    const FolderWatch::Counts atEnd = watch.Take();
    EXPECT_EQ(atEnd.Reads, 1);
    EXPECT_EQ(atEnd.Writes, 1);
    EXPECT_EQ(ReadSettings(file).Files, files);
}

}  // namespace
}  // namespace korvalin::test
