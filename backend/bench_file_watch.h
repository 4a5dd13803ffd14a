// Edits of the bench file heard on a thread of the watch's own, as the udev monitor hears plugs:
// on Linux through inotify on the file's folder, so that a file rewritten in place and one replaced
// by a rename (as editors save) are both heard. On Windows the file is not followed.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace korvalin {

class BenchFileWatch {
  public:
    BenchFileWatch() = default;
    ~BenchFileWatch();  // stops
    BenchFileWatch(const BenchFileWatch&) = delete;
    BenchFileWatch& operator=(const BenchFileWatch&) = delete;

    // Starts watching the file's folder; edits made from now on are heard once Start runs. False
    // with why when the folder cannot be watched; false with an empty why on a system where the
    // file is not followed.
    bool Open(const std::string& path, std::string* error);
    // Starts the thread that calls onEdit after each edit of the file (written, or another file
    // renamed onto its name) once the file has been quiet for a moment, so that a save in several
    // steps is one edit; the edits since Open come first.
    void Start(std::function<void()> onEdit);
    // Returns once the thread has ended: onEdit is not called any more.
    void Stop();

  private:
    void Run();
    bool Drain();
    bool NamesTheFile(const char* buffer, long length) const;

    std::string name_;  // the file's name in its folder
    std::function<void()> onEdit_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;  // an eventfd that ends the thread's wait
    std::thread thread_;
};

}  // namespace korvalin
