// The pages' words from the catalogue, and the tiles' words as the station window has them.
#include "line/page_texts.h"

#include <array>
#include <cctype>
#include <string_view>

#include "station_view/published_state.h"
#include "station_view/tile_words.h"
#include "text/render.h"

namespace korvalin::line {
namespace {

// Key is the name the scripts use, so renaming one means changing the scripts too. Two keys may
// share a text, as image and image_label do.
struct PageText {
    const char* Key;
    TextId Id;
};

// The words the pages' scripts look up by key.
constexpr PageText kPageTexts[] = {
    {"title", TextId::LineTitle},
    {"page_now", TextId::LinePageNow},
    {"page_yield", TextId::LinePageYield},
    {"page_device", TextId::LinePageDevice},
    {"online", TextId::LineOnline},
    {"offline_since", TextId::LineOfflineSince},
    {"never_heard", TextId::LineNeverHeard},
    {"image_of", TextId::LineImageOf},
    {"no_image", TextId::LineNoImage},
    {"operator_of", TextId::LineOperatorOf},
    {"lot_of", TextId::LineLotOf},
    {"today_figures", TextId::LineTodayFigures},
    {"period", TextId::LinePeriod},
    {"period_today", TextId::LinePeriodToday},
    {"period_week", TextId::LinePeriodWeek},
    {"period_range", TextId::LinePeriodRange},
    {"from", TextId::LineFrom},
    {"to", TextId::LineTo},
    {"lot", TextId::LineLot},
    {"image", TextId::LineImage},
    {"station", TextId::LineStation},
    {"slot", TextId::LineSlot},
    {"show", TextId::LineShow},
    {"first_pass_yield", TextId::LineFirstPassYield},
    {"final_yield", TextId::LineFinalYield},
    {"serials", TextId::LineSerials},
    {"few", TextId::LineFewColumn},
    {"few_serials", TextId::LineFewSerials},
    {"grid", TextId::LineGrid},
    {"over_time", TextId::LineOverTime},
    {"reasons", TextId::LineReasons},
    {"devices_per_hour", TextId::LineDevicesPerHour},
    {"reason", TextId::LineReason},
    {"failures", TextId::LineFailures},
    {"cumulative_percent", TextId::LineCumulative},
    {"left_out", TextId::LineLeftOut},
    {"download_csv", TextId::LineDownloadCsv},
    {"find", TextId::LineFind},
    {"holds_image", TextId::LineHoldsImage},
    {"holds_part", TextId::LineHoldsPart},
    {"holds_nothing", TextId::LineHoldsNothing},
    {"no_data", TextId::LineNoData},
    {"stale", TextId::LineStale},
    {"sign_in", TextId::LineSignIn},
    {"token", TextId::LineToken},
    {"token_wrong", TextId::LineTokenWrong},
    {"started_at", TextId::LineStartedAt},
    {"finished_at", TextId::LineFinishedAt},
    {"serial", TextId::LineSerial},
    {"result", TextId::LineResult},
    {"message", TextId::LineMessage},
    {"operator", TextId::LineOperator},
    {"device_firmware", TextId::LineFirmware},
    {"blocks_written", TextId::LineBlocks},
    {"seconds", TextId::LineSeconds},
    {"image_digest", TextId::LineDigest},
    {"image_label", TextId::LineImage},
    {"job_id", TextId::LineJobId},
    {"hour", TextId::LineHour},
    {"devices", TextId::LineDevices},
    {"all", TextId::LineAll},
    {"armed", TextId::StationArmedState},
    {"not_armed", TextId::StationNotArmedState},
};

// Indexed by the value of PhaseColour, so the order here must follow that enum. A colour beyond
// the fifth makes at throw while the texts are being built.
constexpr std::array<const char*, 5> kColourNames = {"neutral", "busy", "green", "red", "amber"};

// Builds one language's whole answer. RenderText is given the language, but PhaseWord takes none,
// so the operator language is set for the length of this call. That is why the texts are made
// before other threads run.
nlohmann::json TextsIn(Language language) {
    const ScopedOperatorLanguage scoped(language);
    nlohmann::json texts = nlohmann::json::object();
    for (const PageText& text : kPageTexts) {
        texts[text.Key] = RenderText(text.Id, {}, language);
    }
    nlohmann::json phases = nlohmann::json::object();
    // Counts on the phases being numbered from 0 without gaps and on Stopped being the last. A
    // phase added after it would be missing from the pages.
    for (int i = 0; i <= static_cast<int>(TilePhase::Stopped); ++i) {
        const auto phase = static_cast<TilePhase>(i);
        nlohmann::json words = nlohmann::json::array();
        // A bar's word holds its percentage: one word for each.
        const int32_t last = phase == TilePhase::Writing ? 100 : 0;
        // Writing gets 101 words, so at 42 percent the page takes words[42]. Each other phase gets
        // a single word, words[0].
        for (int32_t percent = 0; percent <= last; ++percent) {
            words.push_back(PhaseWord(phase, percent));
        }
        // Braced pairs that start with a string become a JSON object here, not an array.
        phases[std::string(PhaseKey(phase))] = {
            {"words", words}, {"colour", kColourNames.at(static_cast<size_t>(PhaseColour(phase)))}};
    }
    return {{"language", language == Language::Russian ? "ru" : "en"},
            {"texts", texts},
            {"phases", phases}};
}

}  // namespace

// The two languages are rendered one after the other, so their scoped settings do not overlap.
PageTexts::PageTexts()
    : russian_(TextsIn(Language::Russian)), english_(TextsIn(Language::English)) {}

// Returns a reference to a member that does not change after construction, so request threads can
// read it together without a lock. It is valid as long as this object lives.
const nlohmann::json& PageTexts::For(Language language) const {
    return language == Language::Russian ? russian_ : english_;
}

// Only the first entry counts, and its weight is cut off: "ru-RU,ru;q=0.9,en;q=0.8" gives "ru-RU"
// and so Russian, while "en-US,ru;q=0.9" gives English.
Language LanguageOfBrowser(const std::string& acceptLanguage) {
    // The browser lists its languages most wanted first (weights are rarely out of order).
    std::string first = acceptLanguage.substr(0, acceptLanguage.find_first_of(",;"));
    while (!first.empty() && first.front() == ' ') {
        first.erase(0, 1);
    }
    // Reached when the header is absent, empty or starts with a separator.
    if (first.empty()) {
        return Language::Russian;
    }
    // The third character must end the language part, so a longer code such as "run" is not taken
    // for Russian. Case does not matter. The length is tested before the characters are read, and
    // the casts keep tolower defined for bytes above 127.
    const bool russian = first.size() >= 2 &&
                         std::tolower(static_cast<unsigned char>(first[0])) == 'r' &&
                         std::tolower(static_cast<unsigned char>(first[1])) == 'u' &&
                         (first.size() == 2 || first[2] == '-' || first[2] == '_');
    return russian ? Language::Russian : Language::English;
}

}  // namespace korvalin::line
