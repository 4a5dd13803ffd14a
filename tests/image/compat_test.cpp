// The generation rule and the family rule.
#include "image/compat.h"
#include "text/render.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalin {
namespace {

// Checks the two rules that decide whether an image may go into a device, and the operator texts
// for a refusal. Version makes the labels for the tables, with an empty suffix and a zero last
// field. VersionRulePasses weighs the loader's number against the image's, while FamilyRulePasses
// compares device and image families and in one pairing also looks at the image number.
TFirmwareVersion Version(std::string family, uint16_t number) {
    return TFirmwareVersion{std::move(family), "", number, 0};
}

struct VersionCase {
    std::string device;
    uint16_t loader;
    uint16_t image;
    bool passes;
};

TEST(VersionRule, TiesLoaderGenerationToImageGenerationForZeltAndMuvo) {
    // For ZELT and MUVO a loader of 105 or more goes with an image of 900 or more, and an older
    // loader with an older image. The pairs 104/105 and 899/900 pin both limits.
    const VersionCase cases[] = {
        {"ZELT", 105, 913, true},
        {"ZELT", 104, 913, false},
        {"ZELT", 105, 899, false},
        {"ZELT", 104, 899, true},
        {"ZELT", 105, 900, true},
        {"ZELT", 0, 0, true},
        {"MUVO", 110, 899, false},
        {"MUVO", 110, 900, true},
        {"MUVO", 104, 900, false},
        {"MUVO", 65535, 65535, true},
        {"ZELT", 105, 219, false},
        {"ZELT", 104, 219, true},
        // Other families, the empty one and letter-case variants are not judged.
        {"KESP", 104, 913, true},
        {"", 105, 219, true},
        {"unk", 104, 913, true},
        {"zelt", 104, 913, true},
        {"Zelt", 105, 219, true},
        {"TAVI", 105, 219, true},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.device + " loader " + std::to_string(c.loader) + " image " +
                     std::to_string(c.image));
        // The loader and image families are made-up names, so only the device family can switch
        // the rule on.
        EXPECT_EQ(VersionRulePasses(Version(c.device, 0), Version("LDR", c.loader),
                                    Version("ANY", c.image)),
                  c.passes);
    }
}

TEST(VersionRule, LoaderLabelledOnePointFiveCountsAsOnePointOhFive) {
    TFirmwareVersion loader;
    // The label gives 1 * 100 + 5 = 105; read as 15, it would count as an old loader and be
    // refused image 913.
    ASSERT_TRUE(ParseVersion(loader, "BOOT-1.5"));
    EXPECT_TRUE(VersionRulePasses(Version("ZELT", 913), loader, Version("ZELT", 913)));
}

TEST(VersionRule, IgnoresLoaderFamilyDeviceNumberSuffixAndPartId) {
    const TFirmwareVersion device{"ZELT", "x", 1, 5};
    const TFirmwareVersion loader{"OTHER", "y", 105, 0x2C};
    const TFirmwareVersion image{"MUVO", "z", 913, 9};
    // Only the device family ZELT and the numbers 105 and 913 count here; the image's family is
    // left to the other rule.
    EXPECT_TRUE(VersionRulePasses(device, loader, image));
}

struct FamilyCase {
    std::string device;
    std::string image;
    uint16_t imageNumber;
    bool passes;
};

TEST(FamilyRule, AcceptsOwnPartnerOrAnyFamilyAsTabled) {
    // ZELT and MUVO accept each other, and a device with an empty or unk family accepts any image.
    // KESP takes DORN from 304 on, but DORN does not take KESP. Names are compared with their
    // case, and an empty image family is no wildcard.
    const FamilyCase cases[] = {
        {"ZELT", "ZELT", 913, true},  {"TAVI", "TAVI", 219, true},   {"KESP", "KESP", 1, true},
        {"ZELT", "MUVO", 913, true},  {"MUVO", "ZELT", 913, true},   {"", "TAVI", 219, true},
        {"unk", "TAVI", 219, true},   {"unk", "", 0, true},          {"KESP", "DORN", 303, false},
        {"KESP", "DORN", 304, true},  {"KESP", "DORN", 65535, true}, {"DORN", "KESP", 999, false},
        {"ZELT", "TAVI", 219, false}, {"ZELT", "zelt", 913, false},  {"UNK", "TAVI", 219, false},
        {"Zelt", "ZELT", 913, false}, {"ZELT", "", 913, false},      {"MUVO", "KESP", 913, false},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE("device '" + c.device + "' image '" + c.image + "' " +
                     std::to_string(c.imageNumber));
        EXPECT_EQ(FamilyRulePasses(Version(c.device, 0), Version(c.image, c.imageNumber)),
                  c.passes);
    }
}

TEST(CompatMessages, AreTheOperatorTexts) {
    EXPECT_EQ(OperatorText(TextId::VersionIncompatible),
              "Прибор не совместим с данной версией прошивки");
    EXPECT_EQ(OperatorText(TextId::BadImageFile), "Не корректный файл прошивки");
    EXPECT_EQ(OperatorText(TextId::FamilyIncompatible), "Прошивка и прибор не совместимы");
}

}  // namespace
}  // namespace korvalin
