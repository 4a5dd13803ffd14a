// Identification of the device and the boot-loader start, every failure path included.
#include "station/identification.h"

#include <gtest/gtest.h>

#include <stop_token>

#include "link/packet.h"
#include "tests/link/case_name.h"
#include "tests/link/fake_bridge.h"
#include "tests/station/recording_report.h"
#include "tests/support/boot_loader_reply.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

const Bytes kFirmwareReply = LabelReply("TAVI-2.18");
const Bytes kLoaderReply = LabelReply("BOOT-1.05lx");
// The part code travels low byte first: the payload 37 3F 01 26 is the number 0x26013F37 that the
// cases expect in the loader's record.
const Bytes kPartIdReply = Reply(stOk, {0x37, 0x3F, 0x01, 0x26});
// The responder recognises a question by comparing the whole request, so these three must be exact
// to the byte. They differ in the fifth byte and, along with it, in the thirteenth: 04 with 2A
// here, 05 with 2B and 0A with 30 below.
const Bytes kFirmwareRequest = {0x0E, 0x00, 0x0E, 0x00, 0x04, 0x00, 0x0A,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00};
const Bytes kLoaderRequest = {0x0E, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x0A,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x2B, 0x00};
const Bytes kPartIdRequest = {0x0E, 0x00, 0x0E, 0x00, 0x0A, 0x00, 0x0A,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00};
// Sent after a firmware query that got no usable reply, on the chance that the firmware and not
// the boot loader is running.
const Bytes kStartCommand = TextBytes("START_BOOT_LOADER");

// What the simulated device answers to each request; nullopt: silence.
struct DeviceAnswers {
    // The cases fill this struct by position, so the order of its members is part of every case; a
    // new member belongs at the end, with a default.
    std::optional<Bytes> firmware;
    std::optional<Bytes> loader;
    std::optional<Bytes> partId;
    std::optional<Bytes> start;
    // Counted after the earlier answers below are used up. With 2 here and no earlier answers,
    // queries one and two are silent and the third gets the firmware answer.
    int silentFirmwareQueries = 0;  // the first this many firmware queries go unanswered
    int silentLoaderQueries = 0;    // likewise for the loader-version queries
    int silentPartIdQueries = 0;    // likewise for the part-number queries
    // The answers to the first firmware and part-number queries, before the ones above.
    std::vector<std::optional<Bytes>> earlierFirmware = {};
    // Used up one entry for each query, in order. An entry can be a spoilt reply, which the silent
    // counts cannot express; a case can thus give a short reply first and a whole one afterwards.
    std::vector<std::optional<Bytes>> earlierPartId = {};
};

// The reply cut to its first count bytes; the header still states the whole.
Bytes Cut(const Bytes& reply, size_t count) {
    // The count must not exceed the reply's size, or the end iterator would lie outside it. A cut
    // reply differs from a missing one: the first counts as spoilt, the second as silence, and the
    // two lead to different messages.
    return Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(count));
}

// The reply with zero bytes behind it that its header does not state.
Bytes Lengthened(Bytes reply, size_t extra) {
    // The reply is a copy, so the shared constants stay unchanged. The reply then holds more bytes
    // than its header states, and the identification must refuse it although its beginning is well
    // formed.
    reply.resize(reply.size() + extra, 0);
    return reply;
}

const std::string kNoVersionReply = "log Прибор не ответил на запрос версии прошивки.";
const std::string kSendingStart = "log Отправляем команду запуска загрузчика.";
const std::string kNoAnswer = "log Прибор не отвечает.";

// Repeats the whole group in order, not each line by itself: two lines taken twice give first,
// second, first, second, as a sequence of attempts does.
std::vector<std::string> Times(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
}

// The same for requests; the element type of the list picks the overload.
std::vector<Bytes> Times(const std::vector<Bytes>& requests, int times) {
    std::vector<Bytes> all;
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), requests.begin(), requests.end());
    }
    return all;
}

struct IdentificationCase {
    const char* name;
    DeviceAnswers answers;
    // Compared as one sequence, so a log line and a message that change places fail the test even
    // when both are present.
    std::vector<std::string> events;  // log lines and messages
    // Retries are counted here: a question listed three times was sent three times. The questions
    // go in the order firmware, loader version, part code, so a missing later request shows that
    // the identification stopped before it.
    std::vector<Bytes> requests;      // what went over the wire, in order
    const char* deviceLabel;          // nullptr: record stays empty
    const char* loaderLabel;
    // Expected only in the loader's record. The device's record is checked with a part number of 0
    // in every case.
    uint32_t partId;
    // The two statuses have defaults, so only the cases in which opening or writing fails need to
    // state them.
    BridgeStatus openStatus = BridgeStatus::Ok;
    BridgeStatus writeStatus = BridgeStatus::Ok;
};
void PrintTo(const IdentificationCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds the record to compare with. A null label skips the parsing and leaves a default record,
// which is how a case says that nothing was filled in.
TFirmwareVersion Expected(const char* label, uint32_t partId) {
    TFirmwareVersion version;
    if (label != nullptr) {
        ParseVersion(version, label);
    }
    // Set after the parsing, so the given number stands whatever ParseVersion leaves in this
    // field.
    version.PartId = partId;
    return version;
}

class Identification : public testing::TestWithParam<IdentificationCase> {};

// Plays one scripted device through a whole identification, then checks what was said, what was
// sent, what both records hold and how the link was left. The answers depend on how many times a
// question has come, so the counters belong to a single run.
TEST_P(Identification, FillsTheRecordsReportsAndClosesTheLink) {
    const IdentificationCase& c = GetParam();
    VirtualClock clock{5000};
    FakeBridge bridge{clock};
    bridge.Devices = {{"Velmorant", "00123"}};
    bridge.OpenStatus = c.openStatus;
    bridge.WriteStatus = c.writeStatus;
    int firmwareQueries = 0;
    int loaderQueries = 0;
    int partIdQueries = 0;
    // Captures the counters and the case by reference, so it may run only while this test's locals
    // live. Returning nullopt plays a device that stays silent.
    bridge.Responder = [&](const Bytes& request) -> std::optional<Bytes> {
        if (request == kStartCommand) {
            return c.answers.start;
        }
        if (request == kFirmwareRequest) {
            // The listed early answers go first. With one of them, the first query returns it and
            // moves the counter to 1, and the next query goes on to the rule below.
            const auto earlier = c.answers.earlierFirmware.size();
            if (static_cast<size_t>(firmwareQueries) < earlier) {
                return c.answers.earlierFirmware[static_cast<size_t>(firmwareQueries++)];
            }
            // The counter is raised first and the early answers are taken off, which leaves the
            // number of this query among the later ones. With one early answer and no silent
            // queries, the second query gives 2 - 1 = 1, more than 0, and is answered.
            return ++firmwareQueries - static_cast<int>(earlier) > c.answers.silentFirmwareQueries
                       ? c.answers.firmware
                       : std::nullopt;
        }
        if (request == kLoaderRequest) {
            // The loader question has no list of early answers, only a silent count: with 2, the
            // first two queries are lost and the third is answered.
            return ++loaderQueries > c.answers.silentLoaderQueries ? c.answers.loader
                                                                   : std::nullopt;
        }
        if (request == kPartIdRequest) {
            const auto earlier = c.answers.earlierPartId.size();
            if (static_cast<size_t>(partIdQueries) < earlier) {
                return c.answers.earlierPartId[static_cast<size_t>(partIdQueries++)];
            }
            // The same rule as for the firmware query. The counter was already raised for each
            // early answer returned above, so the two ways of answering share one count.
            return ++partIdQueries - static_cast<int>(earlier) > c.answers.silentPartIdQueries
                       ? c.answers.partId
                       : std::nullopt;
        }
        // ADD_FAILURE records the failure and lets the run go on. The ASSERT macros cannot be used
        // here, because they return without a value and this lambda must return one.
        ADD_FAILURE() << "unexpected request of " << request.size() << " bytes";
        return std::nullopt;
    };
    DeviceLink link{bridge, clock};
    RecordingReport report;
    // Left-overs of an earlier identification are cleared.
    TFirmwareVersion device = Expected("OLD-9.99", 7);
    // Both records start with a label and a part number that no case expects, so a field that is
    // not cleared shows up in the comparison, even when the link could not be opened.
    TFirmwareVersion loader = Expected("OLD-9.99", 7);

    QueryDeviceInfo(link, report, device, loader);

    EXPECT_EQ(report.Events, c.events);
    std::vector<Bytes> requests;
    for (const Bytes& request : bridge.Requests()) {
        // Empty entries carry nothing over the wire and are left out, so a case whose writes all
        // fail expects an empty list.
        if (!request.empty()) {
            requests.push_back(request);
        }
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(device, Expected(c.deviceLabel, 0));
    EXPECT_EQ(loader, Expected(c.loaderLabel, c.partId));
    EXPECT_FALSE(link.IsOpen());
    const std::vector<std::string> calls = bridge.Calls();
    // When the opening fails there is no open device to reset or close, so the ending is checked
    // only for a link that was opened.
    if (c.openStatus == BridgeStatus::Ok) {
        // Has to be an ASSERT: with fewer than two calls, the index below would wrap around, since
        // size() is unsigned.
        ASSERT_GE(calls.size(), 2u);
        // The device is reset before it is closed, and nothing may come after the close. This
        // holds for each case that opened the link, the failing ones included.
        EXPECT_EQ(calls[calls.size() - 2], "reset");
        EXPECT_EQ(calls.back(), "close");
    }
}

const std::vector<std::string> kSilentAttempt{kNoVersionReply, kSendingStart, kNoAnswer};
const std::string kGarbledText =
    "Ответы загрузчика искажены: прибор не опознан, карта секторов не выбрана. Переподключите "
    "прибор.";
// Said once as a log line and once as an error. One spoilt reply is enough for this outcome: a
// short part-code reply followed by two silences ends here and not with the silent message. Both
// records are then left empty.
const std::vector<std::string> kGarbled{"log " + kGarbledText, "error " + kGarbledText};
const std::string kSilentLoaderText =
    "Загрузчик не ответил: прибор не опознан, карта секторов не выбрана. Отключите прибор и "
    "подключите заново.";
// Said when all three attempts at a loader question got no reply. Unlike after a spoilt reply, the
// records keep what was answered before: a silent part-code question leaves both labels filled and
// the part number 0.
const std::vector<std::string> kSilentLoader{"log " + kSilentLoaderText,
                                             "error " + kSilentLoaderText};

// The answers stand in the order firmware, loader, part code, start, then the three silent counts
// and the two lists of early answers. A firmware query without a reply, or with one too short,
// leads to the start command and a new attempt, up to 20. A whole reply with a bad status or no
// payload ends the search without a word. The loader and part-code questions are asked up to three
// times each, except that an unknown-command status to the part-code question is taken as an
// answer at once and leaves the number 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, Identification,
    testing::Values(
        IdentificationCase{"boot_loader_answers_all_three",
                           {kFirmwareReply, kLoaderReply, kPartIdReply, {}},
                           {},
                           {kFirmwareRequest, kLoaderRequest, kPartIdRequest},
                           "TAVI-2.18",
                           "BOOT-1.05lx",
                           0x26013F37},
        IdentificationCase{"link_cannot_be_opened",
                           {kFirmwareReply, kLoaderReply, kPartIdReply, {}},
                           {},
                           {},
                           nullptr,
                           nullptr,
                           0,
                           BridgeStatus::DeviceNotOpened},
        IdentificationCase{"request_cannot_be_sent",
                           {kFirmwareReply, kLoaderReply, kPartIdReply, {}},
                           {},
                           {},
                           nullptr,
                           nullptr,
                           0,
                           BridgeStatus::Ok,
                           BridgeStatus::IoError},
        IdentificationCase{"device_and_firmware_silent",
                           {},
                           Times(kSilentAttempt, 20),
                           Times({kFirmwareRequest, kStartCommand}, 20),
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{
            "firmware_answers_started",
            {{}, {}, {}, TextBytes("STARTED\r\n")},
            {kNoVersionReply, kSendingStart, "log Загрузчик запущен. Перегрузите прибор.",
             "result Отключите прибор и подключите заново."},
            {kFirmwareRequest, kStartCommand},
            nullptr,
            nullptr,
            0},
        IdentificationCase{"firmware_answers_start_error",
                           {{}, {}, {}, TextBytes("START ERROR")},
                           {kNoVersionReply, kSendingStart, "error Ошибка запуска загрузчика",
                            "log Неизвестный ответ прибора: START ERROR"},
                           {kFirmwareRequest, kStartCommand},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{"firmware_answers_something_else",
                           {{}, {}, {}, TextBytes("START")},
                           {kNoVersionReply, kSendingStart, "log Неизвестный ответ прибора: START"},
                           {kFirmwareRequest, kStartCommand},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{"text_answer_logged_up_to_its_zero",
                           {{}, {}, {}, Bytes{'O', 'K', 0, 'X'}},
                           {kNoVersionReply, kSendingStart, "log Неизвестный ответ прибора: OK"},
                           {kFirmwareRequest, kStartCommand},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{"text_answer_without_zero_logged_to_the_1024th_byte",
                           {{}, {}, {}, Bytes(1024, 'A')},
                           {kNoVersionReply, kSendingStart,
                            "log Неизвестный ответ прибора: " + std::string(1024, 'A')},
                           {kFirmwareRequest, kStartCommand},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{
            "ten_byte_firmware_reply_counts_as_none",
            {Bytes(10, 0x80), {}, {}, TextBytes("STARTED")},
            {kNoVersionReply, kSendingStart, "log Загрузчик запущен. Перегрузите прибор.",
             "result Отключите прибор и подключите заново."},
            {kFirmwareRequest, kStartCommand},
            nullptr,
            nullptr,
            0},
        IdentificationCase{"firmware_reply_with_status_131",
                           {Reply(stProtected, TextBytes("TAVI-2.18")), kLoaderReply, kPartIdReply,
                            TextBytes("STARTED")},
                           {},
                           {kFirmwareRequest},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{"firmware_reply_without_payload",
                           {Reply(stOk, {}), kLoaderReply, kPartIdReply, TextBytes("STARTED")},
                           {},
                           {kFirmwareRequest},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{"device_answers_on_the_third_attempt",
                           {kFirmwareReply, kLoaderReply, kPartIdReply, {}, 2},
                           Times(kSilentAttempt, 2),
                           {kFirmwareRequest, kStartCommand, kFirmwareRequest, kStartCommand,
                            kFirmwareRequest, kLoaderRequest, kPartIdRequest},
                           "TAVI-2.18",
                           "BOOT-1.05lx",
                           0x26013F37},
        // Only an answer chooses a map: a question never answered leaves the device unidentified,
        // the records holding what was answered.
        IdentificationCase{"loader_version_unanswered_after_three_attempts",
                           {kFirmwareReply, {}, kPartIdReply, {}},
                           kSilentLoader,
                           {kFirmwareRequest, kLoaderRequest, kLoaderRequest, kLoaderRequest},
                           "TAVI-2.18",
                           nullptr,
                           0},
        // Replies that came but were spoilt: nothing is known for sure, so nothing is filled in.
        IdentificationCase{
            "loader_version_reply_invalid_three_times",
            {kFirmwareReply, Reply(stProtected, TextBytes("BOOT-1.05")), kPartIdReply, {}},
            kGarbled,
            {kFirmwareRequest, kLoaderRequest, kLoaderRequest, kLoaderRequest},
            nullptr,
            nullptr,
            0},
        IdentificationCase{"loader_version_reply_short_three_times",
                           {kFirmwareReply, Cut(kLoaderReply, 16), kPartIdReply, {}},
                           kGarbled,
                           {kFirmwareRequest, kLoaderRequest, kLoaderRequest, kLoaderRequest},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{
            "part_number_unanswered_after_three_attempts",
            {kFirmwareReply, kLoaderReply, {}, {}},
            kSilentLoader,
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest, kPartIdRequest},
            "TAVI-2.18",
            "BOOT-1.05lx",
            0},
        // A boot loader that does not know the part-code question says so: it has no code, and
        // its suffix chooses the map. It is not asked again.
        IdentificationCase{"part_number_unknown_to_the_boot_loader",
                           {kFirmwareReply, kLoaderReply, Reply(stUnknownCommand, {}), {}},
                           {},
                           {kFirmwareRequest, kLoaderRequest, kPartIdRequest},
                           "TAVI-2.18",
                           "BOOT-1.05lx",
                           0},
        IdentificationCase{
            "part_number_unknown_to_the_boot_loader_with_four_bytes",
            {kFirmwareReply, kLoaderReply, Reply(stUnknownCommand, {0x37, 0x3F, 0x01, 0x26}), {}},
            {},
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest},
            "TAVI-2.18",
            "BOOT-1.05lx",
            0},
        IdentificationCase{"part_number_lost_then_unknown_to_the_boot_loader",
                           {kFirmwareReply, kLoaderReply, Reply(stUnknownCommand, {}), {}, 0, 0, 1},
                           {},
                           {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest},
                           "TAVI-2.18",
                           "BOOT-1.05lx",
                           0},
        // The loader's own version has no such way out: without it nothing chooses the map.
        IdentificationCase{"loader_version_unknown_to_the_boot_loader",
                           {kFirmwareReply, Reply(stUnknownCommand, {}), kPartIdReply, {}},
                           kGarbled,
                           {kFirmwareRequest, kLoaderRequest, kLoaderRequest, kLoaderRequest},
                           nullptr,
                           nullptr,
                           0},
        IdentificationCase{
            "part_number_reply_invalid_three_times",
            {kFirmwareReply, kLoaderReply, Reply(131, {0x37, 0x3F, 0x01, 0x26}), {}},
            kGarbled,
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest, kPartIdRequest},
            nullptr,
            nullptr,
            0},
        IdentificationCase{
            "part_number_reply_short_three_times",
            {kFirmwareReply, kLoaderReply, Cut(kPartIdReply, 14), {}},
            kGarbled,
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest, kPartIdRequest},
            nullptr,
            nullptr,
            0},
        IdentificationCase{
            "part_number_with_one_byte_of_part_code_three_times",
            {kFirmwareReply, kLoaderReply, Reply(stOk, {0x37}), {}},
            kGarbled,
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest, kPartIdRequest},
            nullptr,
            nullptr,
            0},
        IdentificationCase{
            "part_number_short_once_then_unanswered",
            {kFirmwareReply, kLoaderReply, {}, {}, 0, 0, 0, {}, {Cut(kPartIdReply, 16)}},
            kGarbled,
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest, kPartIdRequest},
            nullptr,
            nullptr,
            0},
        // A spoilt reply is asked for again, as a lost one is, and the whole one is taken.
        IdentificationCase{
            "part_number_short_then_whole",
            {kFirmwareReply, kLoaderReply, kPartIdReply, {}, 0, 0, 0, {}, {Cut(kPartIdReply, 15)}},
            {},
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest},
            "TAVI-2.18",
            "BOOT-1.05lx",
            0x26013F37},
        IdentificationCase{"part_number_longer_than_stated_then_whole",
                           {kFirmwareReply,
                            kLoaderReply,
                            kPartIdReply,
                            {},
                            0,
                            0,
                            0,
                            {},
                            {Lengthened(Reply(stOk, {0x33, 0x3F, 0x01, 0x26}), 3)}},
                           {},
                           {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest},
                           "TAVI-2.18",
                           "BOOT-1.05lx",
                           0x26013F37},
        IdentificationCase{
            "short_firmware_reply_counts_as_none",
            {kFirmwareReply,
             kLoaderReply,
             kPartIdReply,
             {},
             0,
             0,
             0,
             {Cut(LabelReply("TAVI-2.18"), 15)}},
            kSilentAttempt,
            {kFirmwareRequest, kStartCommand, kFirmwareRequest, kLoaderRequest, kPartIdRequest},
            "TAVI-2.18",
            "BOOT-1.05lx",
            0x26013F37},
        // A lost reply is asked for again: a part number of 0 would choose the wrong map.
        IdentificationCase{"part_number_lost_once_then_answered",
                           {kFirmwareReply, kLoaderReply, kPartIdReply, {}, 0, 0, 1},
                           {},
                           {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest},
                           "TAVI-2.18",
                           "BOOT-1.05lx",
                           0x26013F37},
        IdentificationCase{
            "part_number_lost_twice_then_answered",
            {kFirmwareReply, kLoaderReply, kPartIdReply, {}, 0, 0, 2},
            {},
            {kFirmwareRequest, kLoaderRequest, kPartIdRequest, kPartIdRequest, kPartIdRequest},
            "TAVI-2.18",
            "BOOT-1.05lx",
            0x26013F37},
        IdentificationCase{
            "loader_version_lost_twice_then_answered",
            {kFirmwareReply, kLoaderReply, kPartIdReply, {}, 0, 2, 0},
            {},
            {kFirmwareRequest, kLoaderRequest, kLoaderRequest, kLoaderRequest, kPartIdRequest},
            "TAVI-2.18",
            "BOOT-1.05lx",
            0x26013F37}),
    CaseName());

// A device that goes (its request cannot be written and the bridge no longer knows it) is asked
// nothing more and said to be gone at once, whichever question it went at: no retries for ten
// seconds, no boot-loader start, no map.
TEST(IdentificationOfAGoneDevice, StopsAtOnceAndSaysSo) {
    struct Case {
        const char* Name;
        // The questions are written one after another, so the number of the write call selects the
        // question: call 1 is the loader version, after the firmware version at call 0.
        uint32_t FailingWrite;  // the bridge's write call, from 0, that meets the device gone
        std::vector<Bytes> Requests;
    };
    const Case cases[] = {
        {"at the firmware-version question", 0, {}},
        {"at the loader-version question", 1, {kFirmwareRequest}},
        {"at the part-code question", 2, {kFirmwareRequest, kLoaderRequest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VirtualClock clock{5000};
        FakeBridge bridge{clock};
        bridge.Devices = {{"Velmorant", "00123"}};
        // Set from the beginning, yet the later cases still get their first questions answered.
        // The lost device is noticed only when a write fails.
        bridge.InfoStatus = BridgeStatus::DeviceNotFound;
        // Twenty writes in a row fail, not just one, so a retry would not get through either and
        // could not hide that the device is gone.
        for (uint32_t call = c.FailingWrite; call < c.FailingWrite + 20; ++call) {
            bridge.WriteResults[call] = {BridgeStatus::IoError, 0};
        }
        bridge.Responder = [](const Bytes& request) -> std::optional<Bytes> {
            if (request == kFirmwareRequest) {
                return kFirmwareReply;
            }
            // The part-code question needs no answer, since no case lets its write succeed.
            return request == kLoaderRequest ? std::optional<Bytes>(kLoaderReply) : std::nullopt;
        };
        DeviceLink link{bridge, clock};
        RecordingReport report;
        TFirmwareVersion device;
        TFirmwareVersion loader;

        QueryDeviceInfo(link, report, device, loader);

        // Exactly one line. The lines about a missing version reply or the start command would
        // mean that the loss was treated as silence.
        EXPECT_EQ(report.Events, std::vector<std::string>{"log Устройство отключено"});
        std::vector<Bytes> requests;
        for (const Bytes& request : bridge.Requests()) {
            if (!request.empty()) {
                requests.push_back(request);
            }
        }
        EXPECT_EQ(requests, c.Requests);
        // Both records are empty even in the cases where the firmware or the loader version had
        // been answered. A lost device keeps no partial result, unlike a boot loader that falls
        // silent.
        EXPECT_EQ(device, TFirmwareVersion{});
        EXPECT_EQ(loader, TFirmwareVersion{});
        // Less than the 100 ms wait for one firmware reply, so neither a wait that runs out nor a
        // 500 ms pause between attempts fits in.
        EXPECT_LT(clock.TickMs() - 5000, 100u);
        EXPECT_FALSE(link.IsOpen());
    }
}

// A request the bridge could not write to a device that is still there is tried again, as before.
TEST(IdentificationOfAGoneDevice, AFailedWriteToADeviceStillThereIsNoUnplug) {
    VirtualClock clock{5000};
    FakeBridge bridge{clock};
    bridge.Devices = {{"Velmorant", "00123"}};
    // Only the first write call fails, and InfoStatus is left alone, so the bridge still knows the
    // device. This is the one difference from the lost device above, where the same failed write
    // ends the search.
    bridge.WriteResults[0] = {BridgeStatus::IoError, 0};
    bridge.Responder = [](const Bytes& request) -> std::optional<Bytes> {
        if (request == kFirmwareRequest) {
            return kFirmwareReply;
        }
        if (request == kLoaderRequest) {
            return kLoaderReply;
        }
        return request == kPartIdRequest ? std::optional<Bytes>(kPartIdReply) : std::nullopt;
    };
    DeviceLink link{bridge, clock};
    RecordingReport report;
    TFirmwareVersion device;
    TFirmwareVersion loader;

    QueryDeviceInfo(link, report, device, loader);

    // The failed write leaves no trace in the report, and no start command was announced: the
    // firmware question is simply asked again, and all three answers arrive.
    EXPECT_TRUE(report.Events.empty());
    EXPECT_EQ(device, Expected("TAVI-2.18", 0));
    EXPECT_EQ(loader, Expected("BOOT-1.05lx", 0x26013F37));
}

TEST(IdentificationTiming, SilentDeviceTakesAboutThirtyTwoSecondsOfClockTime) {
    VirtualClock clock{5000};
    FakeBridge bridge{clock};
    bridge.Devices = {{"Velmorant", "00123"}};
    DeviceLink link{bridge, clock};
    RecordingReport report;
    TFirmwareVersion device;
    TFirmwareVersion loader;
    // The bridge has no responder here, so every question and every start command runs into its
    // full time-out.
    QueryDeviceInfo(link, report, device, loader);
    // 20 x (100 ms + 1000 ms waits + 500 ms pause), each wait ending a slice after its time-out.
    const uint32_t elapsed = clock.TickMs() - 5000;
    // The lower bound is the plain sum, 20 x 1600 ms = 32000 ms. A shorter time would mean that an
    // attempt, a wait or a pause was dropped.
    EXPECT_GE(elapsed, 32000u);
    // Each attempt has two waits, and each may end up to 10 ms late: 20 x 2 x 10 = 400 ms, so
    // 32400 ms is the most allowed.
    EXPECT_LE(elapsed, 32000u + 20 * 2 * 10);
}

// The window stops a search when it closes: a silent device then ends after the exchange under way
// instead of after its twenty attempts.
TEST(IdentificationTiming, AStopRequestEndsASilentDeviceAfterTheAttemptUnderWay) {
    VirtualClock clock{5000};
    FakeBridge bridge{clock};
    bridge.Devices = {{"Velmorant", "00123"}};
    std::stop_source stop;
    int firmwareQueries = 0;
    bridge.Responder = [&](const Bytes& request) -> std::optional<Bytes> {
        // The comparison comes first, so start commands do not raise the counter. The stop is
        // requested in the middle of the second attempt, while its firmware query is being
        // answered.
        if (request == kFirmwareRequest && ++firmwareQueries == 2) {
            stop.request_stop();
        }
        return std::nullopt;
    };
    DeviceLink link{bridge, clock};
    RecordingReport report;
    TFirmwareVersion device;
    TFirmwareVersion loader;
    QueryDeviceInfo(link, report, device, loader, stop.get_token());
    // Exactly two queries: the stop request prevents a third attempt.
    EXPECT_EQ(firmwareQueries, 2);
    // Two full attempts take about 2 x 1600 = 3200 ms and stay below the limit; a third would
    // bring the time to about 4800 ms and fail.
    EXPECT_LT(clock.TickMs() - 5000, 4000u);
    // A stopped search must also close the link, just as one that ran to its end.
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace korvalin::test
