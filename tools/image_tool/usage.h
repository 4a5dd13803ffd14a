// Help texts of korvalin-image and its sub-commands.
#pragma once

#include <string_view>

namespace korvalin::image_tool {

// Holds the help of the tool and of its info, pack and bind commands as constants, ready to print:
// adjacent literals join into one text, and each ends its own line with a newline. The command
// list here repeats the first usage lines of the texts below in short form, so a changed option
// has to be edited in both places. The three command texts share one scheme of exit statuses: 0
// for success, 1 for content that is refused, 2 for wrong usage or a file that cannot be read or
// written.
inline constexpr std::string_view kToolUsage =
    "usage: korvalin-image COMMAND [ARGS]\n"
    "\n"
    "Inspects and builds Korvalin firmware image containers (.eraw), and binds them into\n"
    "the programs, which then write that image with nothing to choose.\n"
    "\n"
    "commands:\n"
    "  info [--json] FILE                                check FILE and describe it\n"
    "  pack --label LABEL [--date TEXT] PAYLOAD -o OUT   build a container around PAYLOAD\n"
    "  bind PROGRAM IMAGE -o OUT                         a copy of PROGRAM carrying IMAGE\n"
    "  bind --remove PROGRAM -o OUT                      a copy of PROGRAM without its image\n"
    "\n"
    "Run 'korvalin-image COMMAND --help' for details.\n";

// The first key list is that of ReportJsonObject, from valid to checksum_covers; for a program
// that whole object sits under image. A script may rely on these names and on null for a value
// that was not reached, so a key added in the code belongs here too.
inline constexpr std::string_view kInfoUsage =
    "usage: korvalin-image info [--json] FILE\n"
    "\n"
    "Checks FILE as a firmware image container, as the writer does before using it, and\n"
    "describes what it holds. For a program (korvalin, korvalin-cli, korvalin-station),\n"
    "checks and describes the image bound into it.\n"
    "\n"
    "  --json   print one JSON object: valid, reason, label, version, family, number, suffix,\n"
    "           has_date, date, total_length, payload_size, checksum, checksum_covers\n"
    "           (null where the checks did not get that far); for a program:\n"
    "           program (elf or pe), valid, reason, signed, image_offset,\n"
    "           image_length, sha256 and image (the object above, or null)\n"
    "\n"
    "exit status: 0 valid image, 1 not a valid image or a program without a valid bound\n"
    "             image (the reason is printed),\n"
    "             2 usage error or unreadable file\n";

// In the sample label ZELT-9.13as the family is ZELT, the major number 9, the minor number 13 and
// the suffix "as"; the brackets in the pattern mark the suffix as optional.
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

// The exit status separates the cases a script must tell apart: --remove on a program that carries
// no image gives 1, like an invalid IMAGE, while an OUT that exists and is not a regular file
// gives 2. The signing order matters because binding changes the file, and a signature covers the
// bytes present when it is made.
inline constexpr std::string_view kBindUsage =
    "usage: korvalin-image bind PROGRAM IMAGE -o OUT\n"
    "       korvalin-image bind --remove PROGRAM -o OUT\n"
    "\n"
    "Writes a copy of PROGRAM (a built korvalin, korvalin-cli or korvalin-station, for Linux\n"
    "or Windows) that carries the firmware image container IMAGE: the program then writes\n"
    "that image when none is named, and the window hides its file selector. An image PROGRAM\n"
    "already carries is replaced. The image is appended with a trailer holding its SHA-256;\n"
    "a program whose bound image is damaged ignores it and says so.\n"
    "\n"
    "  --remove          write a copy of PROGRAM without its bound image\n"
    "  -o, --output OUT  the program to write; replaced only once it is complete\n"
    "\n"
    "Windows: sign OUT after binding, never before. The image goes before the certificate\n"
    "table, so a signature made afterwards covers it; binding into a signed program leaves\n"
    "the old signature out. Do not strip OUT: strip removes the appended image.\n"
    "\n"
    "exit status: 0 written, 1 IMAGE not a valid image, PROGRAM not one of ours, or\n"
    "             (--remove) carrying no image, 2 usage error, or a file that cannot be\n"
    "             read or written (OUT existing and not a regular file included)\n";

}  // namespace korvalin::image_tool
