// Trace lines and the trace file.
#include "link/trace.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "link/trace_file.h"

namespace korvalin {

namespace {

// Taken during static initialisation, before main runs: the program's start for trace times.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

// An event of words separated by single spaces: "open <description> <serial>".
std::string WordsEvent(std::initializer_list<std::string_view> words) {
    std::string event;
    for (const std::string_view word : words) {
        // The test looks at the text so far, not at the word, so an empty word in the middle
        // leaves two spaces: "open", "" and "A1" give "open  A1".
        if (!event.empty()) {
            event += ' ';
        }
        event += word;
    }
    return event;
}

}  // namespace

uint64_t ProgramElapsedMs() {
    const auto elapsed = std::chrono::steady_clock::now() - kProgramStart;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::string HexBytes(const uint8_t* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Two digits and a separator per byte, one character more than needed: three bytes take 8 of
    // the 9 reserved.
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string FormatTraceLine(uint64_t ms, std::string_view event) {
    std::string line = std::to_string(ms);
    line += ' ';
    line += event;
    line += '\n';
    return line;
}

// Members are initialised in the order the class declares them, so openError_ has to stay declared
// before file_: OpenTraceFile is handed it while file_ is being initialised.
TraceLog::TraceLog(const std::string& path, ElapsedMs elapsed)
    : path_(path), file_(OpenTraceFile(path, openError_)), elapsed_(std::move(elapsed)) {
    if (file_ != nullptr) {
        // The buffering mode has to be set before the first write to the stream. Line buffering
        // passes each line on at its newline instead of holding it until the file is closed.
        std::setvbuf(file_, nullptr, _IOLBF, BUFSIZ);
    }
}

// Only a pointer to shared is kept, so shared must outlive this object. file_ stays null and
// elapsed_ empty here; WriteLine forwards before it would use either, and the destructor closes
// nothing.
TraceLog::TraceLog(TraceLog& shared, std::string tag)
    : shared_(&shared), tag_("[" + std::move(tag) + "] ") {}

TraceLog::~TraceLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void TraceLog::Opened(std::string_view description, std::string_view serial) {
    WriteLine(WordsEvent({"open", description, serial}));
}

void TraceLog::Closed() {
    WriteLine("close");
}

void TraceLog::LatencyTimer(std::string_view node, std::string_view state) {
    WriteLine(WordsEvent({"latency-timer", node, state}));
}

void TraceLog::Sent(const uint8_t* data, uint32_t length) {
    WriteLine("-> " + HexBytes(data, length));
}

void TraceLog::Received(const uint8_t* data, int32_t count) {
    // This test also guards the cast below, where -1 would turn into a huge length.
    if (count <= 0) {
        WriteLine("<- none");
        return;
    }
    WriteLine("<- " + HexBytes(data, static_cast<std::size_t>(count)));
}

void TraceLog::Note(std::string_view text) {
    WriteLine("note " + std::string(text));
}

void TraceLog::Dropped(const uint8_t* data, uint32_t count) {
    WriteLine("<- dropped " + HexBytes(data, count));
}

void TraceLog::Refused(const uint8_t* data, uint32_t count) {
    WriteLine("<- refused " + HexBytes(data, count));
}

void TraceLog::WriteLine(std::string_view event) {
    // The log that owns the file takes the lock and the time, so tagged links share one mutex and
    // one clock.
    if (shared_ != nullptr) {
        shared_->WriteLine(tag_ + std::string(event));
        return;
    }
    if (file_ == nullptr) {
        return;
    }
    // Locking before the clock is read keeps the times in the file in order across threads. The
    // lock also guards writeWarned_. The elapsed_ function must not write to this log, as the
    // mutex is not recursive.
    const std::lock_guard lock(mutex_);
    const std::string line = FormatTraceLine(elapsed_(), event);
    const size_t written = std::fwrite(line.data(), 1, line.size(), file_);
    // The stream's error flag stays set after a failure, so writeWarned_ is what limits the
    // message to one.
    if ((written != line.size() || std::ferror(file_) != 0) && !writeWarned_) {
        // A file that opened but refuses writes (a full disk, /dev/full): said once, not per line.
        const int error = errno;
        writeWarned_ = true;
        std::fprintf(stderr, "korvalin: cannot write the trace file %s named in %s: %s\n",
                     path_.c_str(), kTraceVariable, std::strerror(error));
    }
}

// The static is initialised once, even when several threads call at the same time. A null result
// is kept as well, so a later change of the variable has no effect.
TraceLog* EnvironmentTrace() {
    // The path is the user's own setting for the user's own file; it is opened without waiting.
    static const std::unique_ptr<TraceLog> trace = []() -> std::unique_ptr<TraceLog> {
        const char* path = std::getenv(kTraceVariable);
        if (path == nullptr || *path == '\0') {
            return nullptr;
        }
        auto log = std::make_unique<TraceLog>(path);
        if (!log->IsOpen()) {
            std::fprintf(stderr, "korvalin: cannot open the trace file %s named in %s: %s\n", path,
                         kTraceVariable, log->OpenError().c_str());
            return nullptr;
        }
        return log;
    }();
    // The static keeps ownership; callers must not delete the pointer.
    return trace.get();
}

}  // namespace korvalin
