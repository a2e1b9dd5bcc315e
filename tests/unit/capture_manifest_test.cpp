// velm-capture.txt: written for people, read back by -replay and -root.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/manifest.h"

namespace {

using velm::capture::escape_word;
using velm::capture::Manifest;
using velm::capture::Member;
using velm::capture::read_manifest;
using velm::capture::unescape_word;
using velm::capture::write_manifest;

// Each pair is checked in both directions, so the written form must be the one spelling of the
// word that velm produces and must read back to the same bytes.
struct WordCase {
    std::string word;
    std::string written;
};

TEST(ManifestWords, AreWrittenPlainUnlessAByteCouldEndOrMisleadThem) {
    // The backslash is itself escaped, so a word that already contains \x20 does not come back
    // with a blank. An empty word is written as two quotes to remain visible; a word that really
    // consists of two quotes has them escaped, which keeps the two apart. The last word is built
    // with its length because a plain literal would end at the NUL.
    const WordCase cases[] = {
        {"/etc/velm/velm.cfg", "/etc/velm/velm.cfg"},
        {"my file.cfg", "my\\x20file.cfg"},
        {"a\\x20b", "a\\x5cx20b"},
        {"", "\"\""},
        {"\"\"", "\\x22\\x22"},
        {"tab\tnew\nline", "tab\\x09new\\x0aline"},
        {"caf\xc3\xa9", "caf\\xc3\\xa9"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const WordCase &c : cases) {
        EXPECT_EQ(escape_word(c.word), c.written);
        EXPECT_EQ(unescape_word(c.written), c.word) << c.written;
    }
}

TEST(ManifestWords, AWordVelmDidNotWriteIsRefused) {
    // In order: nothing at all, a bare blank, an escape cut short, digits that are not
    // hexadecimal, an unknown escape, a backslash at the end, and quotes other than the bare pair
    // that spells the empty word.
    for (const char *word : {"", "a b", "\\x2", "\\xzz", "\\y20", "back\\", "\"", "\"x\""}) {
        EXPECT_EQ(unescape_word(word), std::nullopt) << word;
    }
}

Manifest sample() {
    Manifest manifest;
    manifest.velm_version = "01.38";
    manifest.library_version = "01.36";
    manifest.date = "2026-03-02 09:14:05 UTC";
    manifest.kernel_release = "6.1.0-31-amd64";
    manifest.command_line = {"velm", "-capture", "c.tar.gz", "-config", "my velm.cfg"};
    // The names are deliberately unsorted, with the dot entries apart, so that the comparison
    // notices a reader or writer that reorders them. The blank in one name makes the escaping
    // matter here too.
    manifest.listings["/sys/class/net"] = {".", "eth0", "odd name", ".."};
    manifest.listings["/sys/devices/pci0000:00/0000:00:1c.0"] = {"0000:01:00.0"};
    // Outputs with and without a last line feed, one holding lines that
    // look like the framing.
    manifest.outputs = {
        {"-a", "velm -a -config my\\x20velm.cfg", 0, "eth name ...\nlisting\n"},
        {"-sysinfo", "velm -sysinfo -config my\\x20velm.cfg", 129,
         "output of velm -a: exit status 0, 3 bytes\nno line feed"},
    };
    return manifest;
}

TEST(Manifest, ReadsBackWhatItWrote) {
    // The third value is a link's target or a file's contents, and the fourth says where a file
    // came from. These members are checked in the written text at the end of the test, not in what
    // was read back.
    std::vector<Member> members = {
        {Member::Kind::directory, "sys", "", ""},
        {Member::Kind::link, "sys/class/net/eth0", "../../devices/x/net/eth0", ""},
        {Member::Kind::file, "files/config", "SLOT_NAME=\"1\"\n", "from -config my\\x20velm.cfg"},
    };
    std::string text = write_manifest(sample(), members);
    std::string error;
    std::optional<Manifest> read = read_manifest(text, error);
    // This has to stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->format, 1);
    EXPECT_EQ(read->velm_version, "01.38");
    EXPECT_EQ(read->library_version, "01.36");
    EXPECT_EQ(read->date, "2026-03-02 09:14:05 UTC");
    EXPECT_EQ(read->kernel_release, "6.1.0-31-amd64");
    EXPECT_EQ(read->command_line, sample().command_line);
    EXPECT_EQ(read->listings, sample().listings);
    ASSERT_EQ(read->outputs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read->outputs[i].operation, sample().outputs[i].operation);
        EXPECT_EQ(read->outputs[i].command, sample().outputs[i].command);
        EXPECT_EQ(read->outputs[i].status, sample().outputs[i].status);
        // The second text begins with a line like an output's heading and lacks a final line feed.
        // It survives only if the reader goes by the byte count and does not look for the next
        // heading.
        EXPECT_EQ(read->outputs[i].text, sample().outputs[i].text);
    }
    // The 14 bytes are SLOT_NAME= (10), the quoted 1 (3) and the line feed. The origin is already
    // escaped and goes in as it is; escaping it again would double its backslash.
    EXPECT_NE(text.find("\nfiles:\n"
                        "  directory sys\n"
                        "  link sys/class/net/eth0 -> ../../devices/x/net/eth0\n"
                        "  file files/config (14 bytes) from -config my\\x20velm.cfg\n"
                        "listings:\n"),
              std::string::npos)
        << text;
}

TEST(Manifest, ATextVelmDidNotWriteIsRefusedWithTheReason) {
    std::string good = write_manifest(sample(), {});
    // Changes the first occurrence in a fresh copy of the good text. If the wording is no longer
    // there, find returns npos and replace throws, so an outdated case cannot pass unnoticed.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string first_count = "exit status 0, 21 bytes";
    // The cases below look for this count in the text, so a change to the sample's first output is
    // caught here, before the search for it fails.
    ASSERT_EQ(sample().outputs[0].text.size(), 21u);
    struct Case {
        std::string text;
        std::string reason;
    };
    // A count of 22 is one byte too many and runs into what follows the first output, while 2000
    // runs past the end of the text. Status 300 is beyond the 255 an exit status can reach and
    // gets the same reason as a wrong count.
    const Case cases[] = {
        {"", "it does not begin with \"velm capture\" and a format number"},
        {replaced("velm capture 1", "velm capture one"), "it does not begin with \"velm capture\" and a format number"},
        {replaced("velm capture 1", "velm capture 2"),
         "it is of capture format 2, made by a newer velm; this one reads format 1"},
        {replaced("command line: ", "command: "), "it holds no command line"},
        {replaced("command line: velm", "command line: velm\\q"), "its command line holds a word velm did not write"},
        {replaced(first_count, "exit status 0, 22 bytes"), "an output in it is cut short or miscounted"},
        {replaced(first_count, "exit status 0, 2000 bytes"), "an output in it is cut short or miscounted"},
        {replaced("exit status 129,", "exit status 300,"), "an output in it is cut short or miscounted"},
        {good + "trailing words\n", "an output in it is not framed as velm frames it"},
    };
    for (const Case &c : cases) {
        // A new string for each case keeps the reason of the previous one from passing as this
        // one's.
        std::string error;
        EXPECT_EQ(read_manifest(c.text, error), std::nullopt) << c.text;
        EXPECT_EQ(error, c.reason) << c.text;
    }
}

}  // namespace
