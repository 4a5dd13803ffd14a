// Tones through ALSA, captured to a WAV file by an .asoundrc, and the silent wait without a device.
#include "qt_common/alsa_tone_player.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/little_endian.h"
#include "qt_common/tone_samples.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// The samples and rate of a mono 16-bit PCM WAV file.
struct Wav {
    // Stays 0 when the file is absent or not a WAV, which is how the tests notice it.
    uint32_t SampleRate = 0;
    uint16_t Channels = 0;
    uint16_t BitsPerSample = 0;
    std::vector<int16_t> Samples;
};

// Does not check the range: the caller makes sure that four bytes from this offset exist.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return ReadU32Le(b.data() + at);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return ReadU16Le(b.data() + at);
}

// Walks the RIFF chunks; the data chunk runs to its stated size or the end of the file.
Wav ReadWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    Wav wav;
    // The two tags and the size between them take 12 bytes; a shorter or different file gives the
    // empty Wav.
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        return wav;
    }
    // Goes on only while a whole chunk header, a four-byte id and a four-byte size, is left.
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at),
                             b.begin() + static_cast<long>(at) + 4);
        const size_t size = U32(b, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            wav.Channels = U16(b, body + 2);
            wav.SampleRate = U32(b, body + 4);
            wav.BitsPerSample = U16(b, body + 14);
        } else if (id == "data") {
            // The stated size may exceed what the file holds, so it is cut to the file's end; the
            // loop below also leaves out a trailing half sample.
            const size_t end = std::min(b.size(), body + size);
            for (size_t i = body; i + 1 < end; i += 2) {
                wav.Samples.push_back(static_cast<int16_t>(U16(b, i)));
            }
            break;
        }
        // Chunks start at even offsets: a body of 5 bytes is followed by one padding byte, so the
        // step is 8 + 5 + 1.
        at = body + size + (size & 1);
    }
    return wav;
}

// Sign changes between successive non-zero samples: two per period of a sine.
size_t ZeroCrossings(const std::vector<int16_t>& samples) {
    // Zeros are passed over without forgetting the last sign: 5, 0, -5, -3, 4 counts two changes,
    // and a sample lying exactly on zero neither hides nor doubles one.
    size_t crossings = 0;
    int previous = 0;
    for (const int16_t s : samples) {
        const int sign = s > 0 ? 1 : (s < 0 ? -1 : 0);
        if (sign != 0 && previous != 0 && sign != previous) {
            ++crossings;
        }
        if (sign != 0) {
            previous = sign;
        }
    }
    return crossings;
}

// Routes the "default" device into a WAV file through HOME/.asoundrc; ALSA reads it on first use,
// so this runs before any test opens a device.
class CapturedSound : public ::testing::Environment {
  public:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be writable and not a pointer
        // to a literal.
        char pattern[] = "/tmp/korvalin-alsa-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // HOME points to it. The null slave discards the sound, so no sound card is needed.
        std::ofstream(home_ / ".asoundrc")
            << "pcm.!default { type file; slave.pcm \"null\"; file \"" << Output().string()
            << "\"; format \"wav\" }\n";
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home_); }
    static fs::path Output() { return home_ / "tone.wav"; }

  private:
    // Static because the tests ask for the path without holding the environment object.
    static inline fs::path home_;
};

struct ToneCase {
    uint32_t FrequencyHz;
    uint32_t DurationMs;
};

class AlsaTonePlayerTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(AlsaTonePlayerTest, PlaysASineOfThePitchAndLengthAsked) {
    const ToneCase tone = GetParam();
    // Removes the capture of the case before, so a player that writes nothing fails the test
    // instead of passing on an old tone.
    fs::remove(CapturedSound::Output());
    AlsaTonePlayer player;
    player.Beep(tone.FrequencyHz, tone.DurationMs);

    const Wav wav = ReadWav(CapturedSound::Output());
    // Stops the test here, because the rate is a divisor below.
    ASSERT_GT(wav.SampleRate, 0u) << "no WAV written to " << CapturedSound::Output();
    EXPECT_EQ(wav.Channels, 1);
    EXPECT_EQ(wav.BitsPerSample, 16);
    EXPECT_EQ(wav.Samples.size(), size_t{wav.SampleRate} * tone.DurationMs / 1000);
    const double seconds = static_cast<double>(wav.Samples.size()) / wav.SampleRate;
    // Two sign changes make one period: 200 of them in 0.1 s are 1000 Hz.
    const double measuredHz = static_cast<double>(ZeroCrossings(wav.Samples)) / 2.0 / seconds;
    // The tone's ends lose a crossing or so. At 500 Hz over 100 ms one crossing is worth 5 Hz, and
    // the 2 % allows 10 Hz.
    EXPECT_NEAR(measuredHz, tone.FrequencyHz, tone.FrequencyHz * 0.02);
}

// The first two cases differ only in pitch and the last two only in length, so a failure shows
// which of them is ignored.
INSTANTIATE_TEST_SUITE_P(Pitches, AlsaTonePlayerTest,
                         ::testing::Values(ToneCase{500, 100}, ToneCase{1000, 100},
                                           ToneCase{1000, 250}));

// Records the pauses instead of taking them.
class RecordingClock : public IClock {
  public:
    uint32_t TickMs() override { return now_; }
    // Time moves only by the pauses asked for, so the test takes no real time and a caller reading
    // TickMs still sees them pass.
    void SleepMs(uint32_t ms) override {
        sleeps.push_back(ms);
        now_ += ms;
    }
    std::vector<uint32_t> sleeps;

  private:
    uint32_t now_ = 1000;
};

TEST(AlsaTonePlayerWithoutDevice, WaitsTheToneLengthInSilenceAndSaysSoOnce) {
    RecordingClock clock;
    // The capture redirects only the default device, so this name still fails to open.
    AlsaTonePlayer player(clock, "korvalin_no_such_device");

    ::testing::internal::CaptureStderr();
    // Two tones are needed: each must be waited for, but only the first may report the missing
    // device.
    player.Beep(500, 300);
    player.Beep(1000, 50);
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{300, 50}));
    // Position 0 means the output begins with this message; whatever follows the device name is
    // left open.
    EXPECT_EQ(said.find("korvalin: tones are silent: cannot open sound device "
                        "\"korvalin_no_such_device\""),
              0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

TEST(ToneSamples, FadesInAndOutAndKeepsTheLength) {
    const std::vector<int16_t> samples = ToneSamples(1000, 20, 48000);
    // 20 ms at 48000 samples a second are 960 samples.
    ASSERT_EQ(samples.size(), 960u);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);
    const auto peak = *std::max_element(samples.begin(), samples.end());
    // The fades must leave the middle at full strength, about half of the 16-bit range, and never
    // above 16384.
    EXPECT_GT(peak, 16000);
    EXPECT_LE(peak, 16384);
}

// A pitch of zero must still give the full length, 480 samples for 10 ms, so that a silent tone
// keeps its time.
TEST(ToneSamples, PitchZeroIsSilence) {
    const std::vector<int16_t> samples = ToneSamples(0, 10, 48000);
    ASSERT_EQ(samples.size(), 480u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace korvalin

// The tests need their own main, since the environment must be registered before they run: it sets
// HOME before ALSA first reads its configuration. GoogleTest takes ownership of the object, so it
// is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new korvalin::CapturedSound);
    return RUN_ALL_TESTS();
}
