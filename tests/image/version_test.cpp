// Version labels: parsing into the record and the display form.
#include "image/version.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalin {
namespace {

// Runs tables of labels through ParseVersion and FormatVersion and compares whole records, so that
// fields left untouched are checked as well as those set. An accepted label is parsed and then
// formatted again, which need not give the label back. A rejected one has to leave the record as
// it was except for the family. The last tests cover what an earlier suffix does and how records
// built by hand are printed.
struct AcceptedCase {
    std::string label;
    std::string family;
    // The first number times 100 plus the second, modulo 65536: 9.13 gives 913, 9.130 gives 900 +
    // 130 = 1030, and 700.0 gives 70000 - 65536 = 4464.
    uint16_t number;
    // What is left after the hyphen once leading digits and points are dropped: "9.13.2b" leaves
    // "b", while " 9.13" stays whole because the blank stops the dropping.
    std::string suffix;
    // The number divided by 100, a point and the remainder without a leading zero, so 905 prints
    // as 9.5. The family "unk", in this case only, prints as "Empty".
    std::string formatted;
};

// Each label is parsed into a record with an empty Suffix and PartId 77.
const AcceptedCase kAccepted[] = {
    {"ZELT-9.13as", "ZELT", 913, "as", "ZELT-9.13as"},
    {"TAVI-2.19", "TAVI", 219, "", "TAVI-2.19"},
    {"ZELT-9.05", "ZELT", 905, "", "ZELT-9.5"},
    {"MUVO-1.5", "MUVO", 105, "", "MUVO-1.5"},
    {"ZELT-1.05", "ZELT", 105, "", "ZELT-1.5"},
    {"ZELT-9.130", "ZELT", 1030, "", "ZELT-10.30"},
    {"ZELT-9.13.2b", "ZELT", 913, "b", "ZELT-9.13b"},
    {"ZELT-9.1a3", "ZELT", 901, "a3", "ZELT-9.1a3"},
    {"ZELT-9.13-x", "ZELT", 913, "-x", "ZELT-9.13-x"},
    {"Unknown", "unk", 1, "", "Empty"},
    {"unk-3.1", "unk", 301, "", "Empty"},
    {"UNK-3.1", "UNK", 301, "", "UNK-3.1"},
    {"ZELT-700.0", "ZELT", 4464, "", "ZELT-44.64"},
    {"ZELT-0.0", "ZELT", 0, "", "ZELT-0.0"},
    // Blanks and signs: numbers still read, but they stop the stripping of the suffix.
    {"ZELT-9. 13", "ZELT", 913, " 13", "ZELT-9.13 13"},
    {"ZELT- 9.13", "ZELT", 913, " 9.13", "ZELT-9.13 9.13"},
    {"ZELT-\t9.\n13", "ZELT", 913, "\t9.\n13", "ZELT-9.13\t9.\n13"},
    {"ZELT-+9.13", "ZELT", 913, "+9.13", "ZELT-9.13+9.13"},
    {"ZELT--5.3", "ZELT", 65039, "-5.3", "ZELT-650.39-5.3"},  // -497 mod 65536
    {"ZELT-9.-3", "ZELT", 897, "-3", "ZELT-8.97-3"},
    {"ZELT-9.13\xB2\xB3", "ZELT", 913, "\xB2\xB3", "ZELT-9.13\xB2\xB3"},  // high bytes: no digits
    {"ZELT-9.1\xD9\xA3", "ZELT", 901, "\xD9\xA3", "ZELT-9.1\xD9\xA3"},
    // Numbers beyond 32 bits saturate at INT32_MAX / INT32_MIN; the 64-bit sum is then wrapped.
    {"ZELT-99999999999.0", "ZELT", 65436, "", "ZELT-654.36"},
    {"ZELT-0.99999999999", "ZELT", 65535, "", "ZELT-655.35"},
    {"ZELT-2147483647.2147483647", "ZELT", 65435, "", "ZELT-654.35"},
    {"ZELT--99999999999.0", "ZELT", 0, "-99999999999.0", "ZELT-0.0-99999999999.0"},
    {"ZELT-21474837.0", "ZELT", 52, "", "ZELT-0.52"},  // 2147483700 passes 2^31, wraps
};

TEST(ParseVersion, AcceptsLabelsOfTheExpectedForm) {
    for (const AcceptedCase& c : kAccepted) {
        SCOPED_TRACE(c.label);
        // A new record for each label: a label without a suffix leaves the field alone, so a
        // reused record would carry over the previous one.
        TFirmwareVersion v;
        v.PartId = 77;
        ASSERT_TRUE(ParseVersion(v, c.label));
        EXPECT_EQ(v.Family, c.family);
        EXPECT_EQ(v.Number, c.number);
        EXPECT_EQ(v.Suffix, c.suffix);
        EXPECT_EQ(v.PartId, 77u);
        EXPECT_EQ(FormatVersion(v), c.formatted);
    }
}

struct RejectedCase {
    std::string label;
    std::string family;  // assigned before the checks, so it stands after false
};

// The label is split at its first hyphen: "A-B-1.2" gives the family "A" and then fails because
// "B-1.2" does not start with a number. Without a hyphen the family becomes empty.
const RejectedCase kRejected[] = {
    {"ZELT-9", "ZELT"},     {"ZELT-abc", "ZELT"},  {"9.13", ""},           {"-9.13", ""},
    {"unknown", ""},        {"UNKNOWN", ""},       {"Unknown ", ""},       {"", ""},
    {"ZELT-9.", "ZELT"},    {"ZELT-.5", "ZELT"},   {"ZELT-", "ZELT"},      {"ZELT-9 .13", "ZELT"},
    {"ZELT-+.5", "ZELT"},   {"ZELT-9.+", "ZELT"},  {"ZELT-- 5.3", "ZELT"}, {"A-B-1.2", "A"},
    {"ZELT-1-2.3", "ZELT"}, {"ZELT-9,13", "ZELT"},
};

TEST(ParseVersion, RejectsOtherLabelsChangingOnlyTheFamily) {
    for (const RejectedCase& c : kRejected) {
        SCOPED_TRACE(c.label);
        // The fields in order are family, suffix, number and part id, filled with values no label
        // here would produce.
        TFirmwareVersion v{"OLD", "keep", 4242, 77};
        EXPECT_FALSE(ParseVersion(v, c.label));
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(v, (TFirmwareVersion{c.family, "keep", 4242, 77}));
    }
}

TEST(ParseVersion, KeepsThePreviousSuffixWhenTheLabelHasNone) {
    TFirmwareVersion v{"OLD", "as", 4242, 0};
    ASSERT_TRUE(ParseVersion(v, "ZELT-9.13"));
    EXPECT_EQ(v.Suffix, "as");
    // The special label sets family and number, 1, but leaves the suffix too.
    ASSERT_TRUE(ParseVersion(v, "Unknown"));
    EXPECT_EQ(v, (TFirmwareVersion{"unk", "as", 1, 0}));
    EXPECT_EQ(FormatVersion(v), "Empty");
}

struct FormatCase {
    TFirmwareVersion version;
    std::string formatted;
};

TEST(FormatVersion, PrintsFamilyNumbersAndSuffix) {
    // An empty family still gets its hyphen, so a default record prints as "-0.0". 1005 splits
    // into 10 and 5, and 65535, the largest number, into 655 and 35.
    const FormatCase cases[] = {
        {TFirmwareVersion{}, "-0.0"},
        {{"unk", "x", 913, 0}, "Empty"},
        {{"ZELT", "", 65535, 0}, "ZELT-655.35"},
        {{"ZELT", "rc", 1005, 0}, "ZELT-10.5rc"},
        {{"", "b", 7, 0}, "-0.7b"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.formatted);
        EXPECT_EQ(FormatVersion(c.version), c.formatted);
    }
}

}  // namespace
}  // namespace korvalin
