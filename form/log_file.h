// The saved log: the log's lines as 8-bit text, each followed by CR LF, and nothing else.
#pragma once

#include <string>
#include <vector>

namespace korvalin {

// The lines of a text as a multi-line edit box counts them: split at '\n'; a last line that is
// empty (text ending in a line break, or no text at all) is not a line.
std::vector<std::string> SplitLogLines(const std::string& text);

// Each line followed by the bytes 13 10; no byte-order mark or header.
std::string LogFileBytes(const std::vector<std::string>& lines);

// Creates or replaces the file and writes the lines. False when the file could not be created;
// a failed write after that is not detected (the rest is still attempted and the file closed).
bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace korvalin
