// The conversation trace: every open, close, packet sent and reply read, one line each, in the file
// named by KORVALIN_TRACE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace korvalin {

// The environment variable that names the trace file.
inline constexpr const char* kTraceVariable = "KORVALIN_TRACE";

// Milliseconds since the program started (steady clock, taken when the program is loaded).
uint64_t ProgramElapsedMs();

// "0e 00 2a": lower-case hex bytes separated by single spaces.
std::string HexBytes(const uint8_t* data, std::size_t length);

// One trace line, "<ms> <event>\n".
std::string FormatTraceLine(uint64_t ms, std::string_view event);

// Writes the trace lines; safe to use from several threads, each line is written whole.
class TraceLog {
  public:
    using ElapsedMs = std::function<uint64_t()>;

    // Opens path for appending, line-buffered, without waiting; IsOpen() tells whether that worked
    // and OpenError() why not. A line that cannot be written is lost; the first such loss is
    // reported on stderr, once. Only a regular file (created when missing) or a character device is
    // taken: a FIFO or a folder is refused.
    explicit TraceLog(const std::string& path, ElapsedMs elapsed = ProgramElapsedMs);
    // One link's lines in shared's file, each event tagged "[tag]" (the device's serial), so that
    // the links of several devices can be told apart in one file.
    TraceLog(TraceLog& shared, std::string tag);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    bool IsOpen() const { return file_ != nullptr || shared_ != nullptr; }
    const std::string& OpenError() const { return openError_; }

    // "<ms> open <description> <serial>"
    void Opened(std::string_view description, std::string_view serial);
    // "<ms> close"
    void Closed();
    // "<ms> latency-timer <node> <state>": whether the bridge's latency timer was set on open and
    // which timer is in force.
    void LatencyTimer(std::string_view node, std::string_view state);
    // "<ms> -> <hex>": the bytes of one send.
    void Sent(const uint8_t* data, uint32_t length);
    // "<ms> <- <hex>" for count > 0 bytes read, else "<ms> <- none".
    void Received(const uint8_t* data, int32_t count);
    // "<ms> note <text>": what the tool concluded from the conversation.
    void Note(std::string_view text);
    // "<ms> <- dropped <hex>": bytes left over from an earlier exchange, not taken as the reply.
    void Dropped(const uint8_t* data, uint32_t count);
    // "<ms> <- refused <hex>": bytes that came but were not handed over as a reply (more than the
    // receive could take, or the link closed under them).
    void Refused(const uint8_t* data, uint32_t count);

  private:
    void WriteLine(std::string_view event);

    std::mutex mutex_;
    std::string path_;
    std::string openError_;
    std::FILE* file_ = nullptr;
    bool writeWarned_ = false;  // a failed write was reported on stderr
    ElapsedMs elapsed_;
    TraceLog* shared_ = nullptr;  // set: the lines go there, tagged
    std::string tag_;
};

// The process-wide trace named by KORVALIN_TRACE, opened on first use; nullptr when the variable is
// unset or empty, or when the file cannot be opened (a warning then goes to stderr once).
TraceLog* EnvironmentTrace();

}  // namespace korvalin
