// Help texts of korvalin-image and its sub-commands.
#pragma once

#include <string_view>

namespace korvalin::image_tool {

inline constexpr std::string_view kToolUsage =
    "usage: korvalin-image COMMAND [ARGS]\n"
    "\n"
    "Inspects and builds Korvalin firmware image containers (.eraw).\n"
    "\n"
    "commands:\n"
    "  info [--json] FILE                                check FILE and describe it\n"
    "  pack --label LABEL [--date TEXT] PAYLOAD -o OUT   build a container around PAYLOAD\n"
    "\n"
    "Run 'korvalin-image COMMAND --help' for details.\n";

inline constexpr std::string_view kInfoUsage =
    "usage: korvalin-image info [--json] FILE\n"
    "\n"
    "Checks FILE as a firmware image container, as the writer does before using it, and\n"
    "describes what it holds.\n"
    "\n"
    "  --json   print one JSON object: valid, reason, label, version, family, number, suffix,\n"
    "           has_date, date, total_length, payload_size, checksum, checksum_covers\n"
    "           (null where the checks did not get that far)\n"
    "\n"
    "exit status: 0 valid image, 1 not a valid image (the reason is printed),\n"
    "             2 usage error or unreadable file\n";

inline constexpr std::string_view kPackUsage =
    "usage: korvalin-image pack --label LABEL [--date TEXT] PAYLOAD -o OUT\n"
    "\n"
    "Builds a firmware image container holding the bytes of PAYLOAD unchanged.\n"
    "\n"
    "  --label LABEL   version label such as ZELT-9.13as (FAMILY-MAJOR.MINOR[SUFFIX])\n"
    "  --date TEXT     date text stored verbatim (omit for no date block)\n"
    "  -o, --output OUT  the container to write; replaced only once it is complete\n"
    "\n"
    "exit status: 0 written, 1 label, date or size refused,\n"
    "             2 usage error, or PAYLOAD unreadable or OUT unwritable\n";

}  // namespace korvalin::image_tool
