// The scripted window.
#include "tests/form/scripted_host.h"

#include <chrono>
#include <utility>

namespace korvalin::test {

void ScriptedHost::Paint(const MainFormState& state) {
    ++Paints;
    if (WhilePainting) {
        WhilePainting(state);
    }
}

void ScriptedHost::ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) {
    Messages.push_back({owner, icon, text});
    RunPosted();
    if (WhileMessageShown) {
        WhileMessageShown();
    }
}

std::optional<std::string> ScriptedHost::RunFileDialog(FileDialogKind kind) {
    FileDialogs.push_back(kind);
    RunPosted();
    if (WhileFileDialogShown) {
        WhileFileDialogShown();
    }
    if (FileAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

void ScriptedHost::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    Tones.push_back({frequencyHz, durationMs});
}

void ScriptedHost::StartSearchTimer() {
    TimerArmed = true;
    ++TimerStarts;
}

void ScriptedHost::StopSearchTimer() {
    TimerArmed = false;
}

void ScriptedHost::Post(std::function<void()> call) {
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(call));
    }
    posted_.notify_all();
}

size_t ScriptedHost::RunPosted() {
    size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        count = work_.size();
    }
    size_t ran = 0;
    // A box opened by one of these runs the rest in its own loop: what is gone has run.
    for (; ran < count; ++ran) {
        std::function<void()> call;
        {
            const std::lock_guard lock(mutex_);
            if (work_.empty()) {
                break;
            }
            call = std::move(work_.front());
            work_.pop_front();
        }
        call();
    }
    return ran;
}

void ScriptedHost::DropPosted() {
    const std::lock_guard lock(mutex_);
    work_.clear();
}

bool ScriptedHost::RunUntil(const std::function<bool()>& done) {
    // Only a guard against work that never comes: on the virtual clock a search takes a fraction
    // of a second, but a machine loaded several times over can stretch it many times. done() may
    // also turn true on another thread's doing, so it is looked at again every millisecond.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (RunPosted() != 0) {
            continue;
        }
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !work_.empty(); });
    }
    return true;
}

}  // namespace korvalin::test
