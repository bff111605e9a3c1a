// What export writes, loaded by the programs it is written for: nft, ipset, transmission-daemon
// and qbittorrent-nox from Debian. Each runs in a private network namespace with only its
// loopback up, so that nothing they start can reach any other address, and each daemon with a
// config folder of its own and every way of finding peers off.
#include "TestSupport.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rangefile::TStoredRange;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

// Quoted for sh: the paths of a scratch folder may hold anything but a "'".
std::string Quoted(const fs::path& path) {
    // Built by appending: GCC 12 at -O3 warns wrongly (-Wrestrict) about "'" + std::string.
    std::string quoted(1, '\'');
    return quoted.append(path.string()).append(1, '\'');
}

// How this user gets a network namespace: root as it is, anyone else as root of a user namespace
// of its own. Nothing when the system allows neither.
std::optional<std::string> UnshareCommand() {
    static const std::optional<std::string> command = []() -> std::optional<std::string> {
        for (const std::string candidate :
             {"unshare --net", "unshare --user --map-root-user --net"})
            if (std::system((candidate + " true >/dev/null 2>&1").c_str()) == 0)
                return candidate;
        return std::nullopt;
    }();
    return command;
}

std::optional<std::string> MissingPrivilegeOrProgram(const std::vector<std::string>& programs) {
    if (!UnshareCommand())
        return "no private network namespace: needs root or user namespaces (unshare --net, "
               "unshare -Urn)";
    for (const std::string& program : programs)
        if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
            return program + " is not installed: tools/setup.sh --test installs it";
    return std::nullopt;
}

struct ScriptRun {
    int status = -1;
    std::string output;
};

// Runs a sh script in a new network namespace whose loopback is up, in the folder dir, with
// VANTREL_CLI naming the program; standard output and error together.
ScriptRun InNamespace(const TempDir& dir, const std::string& script) {
    const fs::path file = dir / "run.sh", output = dir / "run.out";
    WriteText(file, "set -u\ncd " + Quoted(dir.Path()) + "\nip link set lo up\nVANTREL_CLI='" +
                        std::string(VANTREL_CLI) + "'\n" + script);
    const int status = std::system(
        (*UnshareCommand() + " sh " + Quoted(file) + " >" + Quoted(output) + " 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(output)};
}

// The merged ranges of a list's lines, as export is to write them.
std::vector<TStoredRange> Merged(const std::string& lines) {
    std::vector<TStoredRange> ranges;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (const auto imported = rangefile::ImportRangeLine(line);
            imported.Kind == rangefile::TImportKind::Range)
            ranges.push_back(imported.Range);
    rangefile::MergeRanges(ranges);
    return ranges;
}

// The merged ranges of the elements a program lists back: "A", "A/N" and "A-B", separated by
// commas, blanks or line breaks. Everything else in the listing is no address and is passed over.
std::vector<TStoredRange> ListedRanges(const std::string& listing) {
    std::string lines = listing;
    for (char& c : lines)
        if (c == ',' || c == ' ' || c == '\t' || c == '{' || c == '}')
            c = '\n';
    return Merged(lines);
}

std::string RangesText(const std::vector<TStoredRange>& ranges) {
    std::string text;
    for (const TStoredRange& range : ranges)
        rangefile::AppendRangeLine(text, range);
    return text;
}

// Single addresses, ranges and blocks, crowded into a few /8s so that many overlap or touch.
std::string RandomList(unsigned seed, std::size_t lines) {
    std::mt19937 random(seed);
    const auto below = [&random](std::uint32_t bound) {
        return static_cast<std::uint32_t>(random() % bound);
    };
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::uint32_t start = ((below(4) * 60 + 1) << 24) | (below(65536) << 8) | below(256);
        TStoredRange range{start, start};
        switch (below(3)) {
        case 0:
            break;
        case 1:
            range.End = start + below(5000);
            break;
        default:
            const unsigned prefix = 16 + below(17);
            range.Start =
                static_cast<std::uint32_t>(start & ~((std::uint64_t{1} << (32 - prefix)) - 1));
            text += rangefile::FormatAddress(range.Start) + "/" + std::to_string(prefix) + "\n";
            continue;
        }
        rangefile::AppendRangeLine(text, range);
    }
    return text;
}

struct ListCase {
    std::string name;
    std::string lines;
    // Leaves out its addresses.
    std::string except;
};

std::vector<ListCase> ListCases() {
    return {
        {"OneAddress", "192.0.2.1\n", ""},
        {"WholeSpace", "0.0.0.0-255.255.255.255\n", ""},
        {"BothEndsOfTheSpace", "0.0.0.0\n255.255.255.255\n", ""},
        {"OverlappingAndAdjacentJoin",
         "10.0.0.0/24\n10.0.1.0-10.0.1.9\n10.0.1.5-10.0.2.0\n10.0.2.1\n20.0.0.0/8\n", ""},
        {"EveryPrefix", "1.0.0.0/8\n2.0.0.0/9\n3.3.0.0/17\n4.4.4.0/31\n5.5.5.5/32\n", ""},
        {"HolesLeftByTheAllowList", "30.0.0.0/8\n", "30.0.0.0\n30.1.2.3\n30.255.255.255\n"},
        {"RandomList", RandomList(28, 3000), ""},
    };
}

class ConsumerListTest : public testing::TestWithParam<ListCase> {};

INSTANTIATE_TEST_SUITE_P(Lists, ConsumerListTest, testing::ValuesIn(ListCases()),
                         testsupport::RowName());

// What the list comes to with its allow-list left out.
std::vector<TStoredRange> Expected(const ListCase& list) {
    std::vector<TStoredRange> result;
    rangefile::SubtractRanges(Merged(list.lines), Merged(list.except),
                              [&result](const TStoredRange& range) { result.push_back(range); });
    return result;
}

// The inputs of the case, and its warnings kept out of the consumers' listings.
std::string ExportArguments(const TempDir& dir, const ListCase& list) {
    WriteText(dir / "list.txt", list.lines);
    std::string arguments = " list.txt 2>>export.err";
    if (!list.except.empty()) {
        WriteText(dir / "allow.txt", list.except);
        arguments += " --except allow.txt";
    }
    return arguments;
}

// Loads the script with nft -f, twice more with --replace (over the same set and over one that
// holds other ranges), and lists the set each time: it holds exactly the list's addresses, so
// the first and last address of every range are in it and those just outside are not.
TEST_P(ConsumerListTest, NftLoadsTheSetAndReplacesIt) {
    VANTREL_REQUIRE_PRIVILEGE(MissingPrivilegeOrProgram({"nft"}));
    const TempDir dir;
    const std::string arguments = ExportArguments(dir, GetParam());
    const ScriptRun run = InNamespace(dir, R"(
"$VANTREL_CLI" export --to nft -o list.nft)" + arguments +
                                               R"( || exit 10
printf '198.51.100.0/24\n' | "$VANTREL_CLI" export --to nft -o other.nft || exit 11
"$VANTREL_CLI" export --to nft --replace -o replace.nft)" +
                                               arguments + R"( || exit 12
nft -f list.nft || exit 20
nft list set inet vantrel vantrel
echo ==
nft -f replace.nft || exit 21
nft list set inet vantrel vantrel
echo ==
nft flush set inet vantrel vantrel && nft -f other.nft && nft -f replace.nft || exit 22
nft list set inet vantrel vantrel
)");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string expected = RangesText(Expected(GetParam()));
    std::size_t from = 0;
    for (int listing = 0; listing < 3; ++listing) {
        const std::size_t to = run.output.find("==", from);
        EXPECT_EQ(RangesText(ListedRanges(run.output.substr(from, to - from))), expected)
            << "listing " << listing;
        from = to == std::string::npos ? to : to + 2;
    }
}

// ipset restore loads the script; its listing holds exactly the list's addresses, and ipset test
// finds the first and last address of each range in the set and those just outside not.
TEST_P(ConsumerListTest, IpsetRestoresTheSet) {
    VANTREL_REQUIRE_PRIVILEGE(MissingPrivilegeOrProgram({"ipset"}));
    const TempDir dir;
    const std::vector<TStoredRange> expected = Expected(GetParam());
    std::string edges;
    for (std::size_t i = 0; i < expected.size() && i < 20; ++i) {
        const TStoredRange& range = expected[i];
        for (const std::uint32_t inside : {range.Start, range.End})
            edges += "ipset test vantrel " + rangefile::FormatAddress(inside) +
                     " 2>/dev/null || echo 'not in the set: " + rangefile::FormatAddress(inside) +
                     "'\n";
        for (const std::uint64_t outside :
             {std::uint64_t{range.Start} - 1, std::uint64_t{range.End} + 1})
            if (outside <= 0xFFFFFFFFu)
                edges += "ipset test vantrel " +
                         rangefile::FormatAddress(static_cast<std::uint32_t>(outside)) +
                         " 2>/dev/null && echo 'in the set: " +
                         rangefile::FormatAddress(static_cast<std::uint32_t>(outside)) + "'\n";
    }
    const ScriptRun run = InNamespace(dir, R"(
"$VANTREL_CLI" export --to ipset)" + ExportArguments(dir, GetParam()) +
                                               R"( >list.ipset || exit 10
ipset restore <list.ipset || exit 20
)" + edges + R"(echo ==
ipset list vantrel
)");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::size_t listing = run.output.find("==");
    ASSERT_NE(listing, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(0, listing), "");
    const std::string members = run.output.substr(run.output.find("Members:", listing));
    EXPECT_EQ(RangesText(ListedRanges(members)), RangesText(expected));
}

// --replace fills a new set sized for the list and swaps it in: a set in use that is full (its
// maxelem reached) takes a longer list, and no temporary set is left.
TEST(ConsumerTest, IpsetReplacesAFullSetAtOnce) {
    VANTREL_REQUIRE_PRIVILEGE(MissingPrivilegeOrProgram({"ipset"}));
    const TempDir dir;
    const std::string list = RandomList(7, 3000);
    WriteText(dir / "list.txt", list);
    const ScriptRun run = InNamespace(dir, R"(
"$VANTREL_CLI" export --to ipset --replace list.txt >replace.ipset || exit 10
ipset create vantrel hash:net maxelem 2 || exit 20
ipset add vantrel 203.0.113.0/24 && ipset add vantrel 198.51.100.7 || exit 21
ipset add vantrel 192.0.2.1 2>/dev/null && exit 22
ipset restore <replace.ipset || exit 23
ipset list -n
echo ==
ipset list vantrel
)");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::size_t listing = run.output.find("==");
    EXPECT_EQ(run.output.substr(0, listing), "vantrel\n");
    EXPECT_EQ(RangesText(ListedRanges(run.output.substr(run.output.find("Members:")))),
              RangesText(Merged(list)));
}

// A daemon started in the background and stopped once its log holds the line that ends in
// `wanted` (or after a minute), then its log.
std::string DaemonRun(const std::string& start, const std::string& log, const std::string& wanted) {
    return start + R"( &
daemon=$!
for i in $(seq 600); do
    grep -q ')" +
           wanted + R"(' )" + log + R"( 2>/dev/null && break
    sleep 0.1
done
kill $daemon
wait $daemon
cat )" + log +
           "\n";
}

// The ranges of the .bin that Transmission converts a block list into, and loads: pairs of 32-bit
// first and last addresses, in the machine's byte order (Transmission 3.00, Debian 12's).
std::vector<TStoredRange> TransmissionRanges(const fs::path& file) {
    const std::string bytes = ReadText(file);
    std::vector<TStoredRange> ranges(bytes.size() / sizeof(std::uint32_t[2]));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        std::uint32_t pair[2];
        std::memcpy(pair, bytes.data() + i * sizeof pair, sizeof pair);
        ranges[i] = {pair[0], pair[1]};
    }
    return ranges;
}

// Transmission loads every list in its config folder's blocklists/ at start and says how many
// ranges each holds; the ranges it converted them into are exactly the list's, so its parser
// took every line as meant, not merely as many lines.
TEST(ConsumerTest, TransmissionLoadsP2pAndDatLists) {
    VANTREL_REQUIRE_PRIVILEGE(MissingPrivilegeOrProgram({"transmission-daemon"}));
    const TempDir dir;
    const std::string list = RandomList(3, 5000);
    WriteText(dir / "list.txt", list);
    fs::create_directories(dir / "config" / "blocklists");
    WriteText(dir / "config" / "settings.json", R"({
    "blocklist-enabled": true,
    "dht-enabled": false,
    "lpd-enabled": false,
    "pex-enabled": false,
    "port-forwarding-enabled": false,
    "utp-enabled": false,
    "bind-address-ipv4": "127.0.0.1",
    "bind-address-ipv6": "::1",
    "rpc-enabled": false,
    "rpc-bind-address": "127.0.0.1",
    "message-level": 2
}
)");
    const ScriptRun run = InNamespace(dir,
                                      R"(
"$VANTREL_CLI" export --to p2p -o config/blocklists/list.p2p list.txt || exit 10
"$VANTREL_CLI" export --to dat -o config/blocklists/list.dat list.txt || exit 11
)" + DaemonRun("transmission-daemon -f -g config -w config -e transmission.log", "transmission.log",
               "started"));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string count = std::to_string(Merged(list).size());
    EXPECT_NE(run.output.find("Blocklist \"list.p2p.bin\" contains " + count + " entries"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Blocklist \"list.dat.bin\" contains " + count + " entries"),
              std::string::npos)
        << run.output;
    for (const char* converted : {"list.p2p.bin", "list.dat.bin"})
        EXPECT_EQ(RangesText(TransmissionRanges(dir / "config" / "blocklists" / converted)),
                  RangesText(Merged(list)))
            << converted;
}

class ConsumerQbittorrentTest : public testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Formats, ConsumerQbittorrentTest,
                         testing::Values("p2p", "dat", "p2b", "p2b-names"),
                         [](const testing::TestParamInfo<std::string>& row) {
                             std::string name = row.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// qBittorrent loads the list as its IP filter, chosen by the file's extension, and logs how many
// rules it applied.
TEST_P(ConsumerQbittorrentTest, LoadsTheIpFilter) {
    VANTREL_REQUIRE_PRIVILEGE(MissingPrivilegeOrProgram({"qbittorrent-nox"}));
    const TempDir dir;
    const std::string format = GetParam().substr(0, 3);
    const bool names = GetParam().ends_with("-names");
    std::string list = RandomList(5, 5000);
    std::size_t rules = Merged(list).size();
    // Three names, each line under one of them as a P2P line: ranges join only under the same name.
    if (names) {
        std::string named[3];
        std::istringstream lines(list);
        std::size_t i = 0;
        for (std::string line; std::getline(lines, line); ++i) {
            // P2P lines hold ranges, not blocks.
            named[i % 3] += "Name " + std::to_string(i % 3) + ":";
            rangefile::AppendRangeLine(named[i % 3], rangefile::ImportRangeLine(line).Range);
        }
        list = named[0] + named[1] + named[2];
        rules = Merged(named[0]).size() + Merged(named[1]).size() + Merged(named[2]).size();
    }
    WriteText(dir / "list.txt", list);
    const fs::path filter = dir / ("filter." + format);
    fs::create_directories(dir / "qBittorrent" / "config");
    WriteText(dir / "qBittorrent" / "config" / "qBittorrent.conf", R"([LegalNotice]
Accepted=true

[BitTorrent]
Session\DHTEnabled=false
Session\LSDEnabled=false
Session\PeXEnabled=false
Session\IPFilteringEnabled=true
Session\IPFilter=)" + filter.string() + R"(
Session\Interface=lo
Session\InterfaceName=lo
Session\InterfaceAddress=127.0.0.1

[Network]
PortForwardingEnabled=false

[Preferences]
Connection\UPnP=false
WebUI\Address=127.0.0.1
WebUI\UPnP=false
)");
    const ScriptRun run = InNamespace(
        dir, R"(
"$VANTREL_CLI" export --to )" +
                 format + (names ? " --keep-names" : "") + " -o " + Quoted(filter) +
                 R"( list.txt || exit 10
)" +
                 DaemonRun("qbittorrent-nox --profile=" + Quoted(dir.Path()) + " >/dev/null 2>&1",
                           "qBittorrent/data/logs/qbittorrent.log", "IP filter"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Successfully parsed the IP filter file. Number of rules applied: " +
                              std::to_string(rules) + "\n"),
              std::string::npos)
        << run.output;
}

} // namespace
