// On Windows the bench file is read once at start, as before: its edits are not followed.
#include "backend/bench_file_watch.h"

namespace korvalin {

BenchFileWatch::~BenchFileWatch() {
    Stop();
}

bool BenchFileWatch::Open(const std::string& /*path*/, std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
    return false;
}

void BenchFileWatch::Start(std::function<void()> /*onEdit*/) {}

void BenchFileWatch::Stop() {}

bool BenchFileWatch::NamesTheFile(const char* /*buffer*/, long /*length*/) const {
    return false;
}

void BenchFileWatch::Run() {}

bool BenchFileWatch::Drain() {
    return false;
}

}  // namespace korvalin
