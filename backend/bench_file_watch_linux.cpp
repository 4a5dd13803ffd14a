// inotify on the bench file's folder: a write closed on the file or a file renamed onto its name is
// an edit, read once the file has been quiet for a moment.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "backend/bench_file_watch.h"

namespace korvalin {
namespace {

// Room for many events at once; each names the file, at most NAME_MAX bytes.
constexpr size_t kEventBufferBytes = 16 * 1024;

// A save in several steps (a script that writes the file and then appends to it) is read once,
// when nothing has touched the file for this long; a person's edits are seconds apart.
constexpr int kQuietMs = 50;

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

BenchFileWatch::~BenchFileWatch() {
    Stop();
}

bool BenchFileWatch::Open(const std::string& path, std::string* error) {
    Stop();
    const std::filesystem::path file(path);
    const std::filesystem::path folderPath = file.has_parent_path() ? file.parent_path() : ".";
    const std::string folder = folderPath.string();
    name_ = file.filename().string();
    inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotifyFd_ < 0 || stopFd_ < 0 ||
        inotify_add_watch(inotifyFd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY) <
            0) {
        const int reason = errno;
        if (error != nullptr) {
            *error = "cannot watch the folder " + folder + ": " + std::strerror(reason);
        }
        Stop();
        return false;
    }
    return true;
}

void BenchFileWatch::Start(std::function<void()> onEdit) {
    if (inotifyFd_ < 0 || thread_.joinable()) {
        return;
    }
    onEdit_ = std::move(onEdit);
    thread_ = std::thread([this] { Run(); });
}

void BenchFileWatch::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
            // Cannot happen for a fresh counter; the thread would then wait for the next event.
        }
        thread_.join();
    }
    onEdit_ = nullptr;
    CloseFd(inotifyFd_);
    CloseFd(stopFd_);
}

// Waits for events or the stop signal; an error of the wait itself ends the watch.
void BenchFileWatch::Run() {
    pollfd watched[] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    bool edited = false;
    for (;;) {
        // While an edit waits, the wait is for the file's quiet moment; otherwise for an event.
        const int ready = ::poll(watched, 2, edited ? kQuietMs : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        if (ready == 0) {
            edited = false;
            if (onEdit_) {
                onEdit_();
            }
            continue;
        }
        edited = Drain() || edited;
    }
}

// Takes every queued event (the descriptor is non-blocking); true when one named the file.
bool BenchFileWatch::Drain() {
    alignas(inotify_event) char buffer[kEventBufferBytes];
    bool named = false;
    for (;;) {
        const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
        if (length <= 0) {
            return named;
        }
        named = NamesTheFile(buffer, static_cast<long>(length)) || named;
    }
}

bool BenchFileWatch::NamesTheFile(const char* buffer, long length) const {
    bool named = false;
    long offset = 0;
    while (offset + static_cast<long>(sizeof(inotify_event)) <= length) {
        inotify_event event;
        std::memcpy(&event, buffer + offset, sizeof event);
        const char* name = buffer + offset + sizeof event;
        if (event.len > 0 && std::string_view(name, ::strnlen(name, event.len)) == name_) {
            named = true;
        }
        offset += static_cast<long>(sizeof event + event.len);
    }
    return named;
}

}  // namespace korvalin
