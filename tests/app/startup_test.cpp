// Start-up and shut-down of the program: exceptions shown with exit code 0, and the real program
// ended by SIGTERM like its close button, keeping its settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/korvalin_application.h"
#include "form/profile_file.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// The exit code stays 0 whether or not something was thrown; the message box alone tells the cases
// apart. A thrown value that is no std::exception carries no text, so its box is empty. A run
// without exceptions shows no box.
TEST(Startup, AnEscapingExceptionIsShownAndTheExitCodeIsZero) {
    struct Case {
        const char* Name;
        std::function<void()> Run;
        std::vector<QString> Shown;
    };
    const Case cases[] = {
        {"runs through", [] {}, {}},
        {"std::exception",
         [] { throw std::runtime_error("Нет памяти"); },
         {QStringLiteral("Нет памяти")}},
        {"anything else", [] { throw 42; }, {QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs dialogs;
        EXPECT_EQ(RunGuarded(c.Run, dialogs), 0);
        std::vector<QString> shown;
        for (const ScriptedDialogs::Message& message : dialogs.Messages) {
            EXPECT_EQ(message.Icon, QMessageBox::Critical);
            EXPECT_EQ(message.Title, QStringLiteral("Korvalin"));
            shown.push_back(message.Text);
        }
        EXPECT_EQ(shown, c.Shown);
    }
}

// Throws for the User event alone; other events take the normal path.
class ThrowingObject final : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("handler failed");
        }
        return QObject::event(event);
    }
};

TEST(Startup, AnExceptionFromAnEventHandlerIsShownAndTheLoopCarriesOn) {
    // Null if the test program was started with another application class, whose event delivery
    // would let the exception through.
    auto* application = dynamic_cast<KorvalinApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ScriptedDialogs dialogs;
    application->SetDialogs(&dialogs);
    ThrowingObject object;
    QEvent event(QEvent::User);
    // Delivery goes through the application object, which has to catch the exception there: an
    // escape would fail the test at this line.
    QCoreApplication::sendEvent(&object, &event);
    // Comes before the ASSERT, which returns on failure: the application would otherwise keep a
    // pointer to the destroyed local dialogs.
    application->SetDialogs(nullptr);
    ASSERT_EQ(dialogs.Messages.size(), 1U);
    EXPECT_EQ(dialogs.Messages[0].Text, QStringLiteral("handler failed"));
}

// Runs a copy of the program from dir with the signal blocked until the program takes it over,
// sends the signal at once and returns the wait status.
int RunAndSignal(const TempDir& dir, int signalNumber) {
    const std::string program = dir.File("korvalin");
    // The settings are looked for beside the program first, so the copy makes it use the test's
    // own file.
    std::filesystem::copy_file(KORVALIN_PROGRAM, program);
    // Everything the child needs is prepared before fork: only exec follows there.
    const std::string home = "HOME=" + dir.Path();
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir.Path();
    // Replaces the whole environment of the child. The entries point into the strings above, which
    // must live until the exec, and the null ends the list as execve requires.
    std::vector<char*> environment = {const_cast<char*>("QT_QPA_PLATFORM=offscreen"),
                                      const_cast<char*>(home.c_str()),
                                      const_cast<char*>(runtime.c_str()), nullptr};
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    // The child inherits this thread's signal mask with the signal blocked.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, signalNumber);
    // A signal that arrives before the program has its handler would end it by the default action.
    // Blocked, it stays pending, and both the mask and the pending signal survive the exec.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const pid_t child = fork();
    if (child == 0) {
        execve(program.c_str(), arguments, environment.data());
        // Reached only if the exec failed. _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    // The parent gets its old mask back before any return, a failed fork included.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        return -1;
    }
    kill(child, signalNumber);
    // A guard against a program that never ends, not a measure of its speed.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // With WNOHANG a result of 0 means still running; the child's id or an error ends the loop.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(child, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays behind. The status then
            // tells of a signal, not of an exit.
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end after the signal";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

TEST(Program, SigtermAndSigintCloseTheWindowSaveTheSettingsAndEndWithZero) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // A new folder for each signal: copying the program over an existing copy would throw.
        TempDir dir;
        dir.Write("Korvalin.ini",
                  std::string("[common]\nMainForm=120,344\nLastFile=/images/last.eraw\n"
                              "[files]\n0=/images/a.eraw\n2=/images/c.eraw\n"));
        const int status = RunAndSignal(dir, signalNumber);
        // The exit code has a meaning only after a normal exit, so this check must come first and
        // stop the test.
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);

        ProfileFile file(dir.File("Korvalin.ini"));
        EXPECT_EQ(file.ReadString("COMMON", "MainForm", ""), "120,344");
        EXPECT_EQ(file.ReadString("COMMON", "LastFile", ""), "/images/last.eraw");
        EXPECT_EQ(file.ReadSectionKeys("FILES"), (std::vector<std::string>{"0", "1"}));
        EXPECT_EQ(file.ReadString("FILES", "0", ""), "/images/a.eraw");
        EXPECT_EQ(file.ReadString("FILES", "1", ""), "/images/c.eraw");
        const std::string text = dir.Read("Korvalin.ini");
        // The file spells its sections in lower case and the reads above use capitals: saving must
        // go into the existing section. The first and last place of "[files]" being the same means
        // it occurs once.
        EXPECT_EQ(text.find("[FILES]"), std::string::npos) << text;
        EXPECT_EQ(text.find("[files]"), text.rfind("[files]")) << text;
    }
}

}  // namespace
}  // namespace korvalin::test
