/*
 * Holds the texts virelle-pack prints: the usage screen and the problems that Fail and Usage print
 * after the program name. They are kept as constants so the commands and the argument parser share
 * one wording.
 */
#pragma once
// Texts of virelle-pack, printed to the terminal (UTF-8).

namespace virelle::pack_messages {

// Printed to standard error on bad arguments, and to standard output for -h or --help.
inline constexpr const char* kUsage =
    "usage:\n"
    "  virelle-pack create [--format pf0|pf1|pf2|pf3] [--split-size BYTES] [--charset NAME] OUT.pfs DIR...\n"
    "  virelle-pack list [--charset NAME] ARCHIVE\n"
    "  virelle-pack extract [--charset NAME] ARCHIVE DIR\n"
    "  virelle-pack append EXECUTABLE ARCHIVE\n"
    "Entry names are the paths relative to each DIR with \"\\\" separators. --charset names the\n"
    "game's character set (\"utf-8\", the default, keeps names as they are; \"Shift_JIS\"\n"
    "converts them from and to the UTF-8 names on disk). Later DIRs replace entries of earlier ones.\n"
    "--split-size puts at most BYTES of entry data in OUT.pfs and each part OUT.pfs.000 to .999.\n";
inline constexpr const char* kUnknownCommand = "unknown command";
inline constexpr const char* kBadFormat = "--format takes pf0, pf1, pf2 or pf3";
inline constexpr const char* kBadSplitSize = "--split-size takes a positive number of bytes";
inline constexpr const char* kMissingValue = "option needs a value";
inline constexpr const char* kUnknownOption = "unknown option";
inline constexpr const char* kWrongArguments = "wrong number of arguments";
inline constexpr const char* kNotAFolder = "not a folder";
inline constexpr const char* kUnreadable = "cannot read";
inline constexpr const char* kUnwritable = "cannot write";
// Matches the INT32_MAX limit that Create and Append place on file, entry and executable sizes.
inline constexpr const char* kTooLarge = "too large for a pack archive (2 GiB at most)";
inline constexpr const char* kNameTooLong = "entry name longer than 259 bytes (pf0 limit)";
// The 1001 counts the archive itself plus parts .000 to .999.
inline constexpr const char* kTooManyParts = "more than 1001 archives would be needed: raise --split-size";
inline constexpr const char* kNotAnArchive = "not a pack archive";
// Extract carries on with the next entry after printing this.
inline constexpr const char* kUnsafeName = "entry name leaves the target folder; skipped";
// Also given when an entry has a negative size, and when Append cannot copy an entry.
inline constexpr const char* kEntryOutside = "entry data lies outside its archive";
inline constexpr const char* kNotExecutable = "not an MZ or ELF executable: the engine would not look for an archive in it";
inline constexpr const char* kAlreadyCarries = "already carries an archive";
// Printed before the part's path, e.g. "virelle-pack: removed old part: OUT.pfs.003".
inline constexpr const char* kStalePart = "removed old part";
inline constexpr const char* kNoFiles = "no files to pack";

}  // namespace virelle::pack_messages
