// export: writes the merged ranges of lists in the form a firewall or a BitTorrent client loads,
// as a whole or not at all.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "export/ExportFormat.h"
#include "export/NamedRanges.h"
#include "import/ListReader.h"
#include "import/OwnNetwork.h"
#include "import/RangeStore.h"
#include "import/WholeResult.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeSet.h"
#include "rangefile/ShownText.h"
#include "rangefile/WholeFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

// The parser limits the value to ExportFormatNames, and Export still looks the name up with
// FindExportFormat, throwing a UsageError that lists the names when the lookup fails.
constexpr Option To{
    .longName = "--to",
    .valueName = "FORMAT",
    .required = true,
    .choices = ExportFormatNames,
    .help = "the format: nft, ipset, p2p, dat, p2b, ranges or cidr",
    .manual = R"(For
.BR export ,
the format written:
.B nft
(an nftables script for
.BR "nft \-f" ,
an interval set of type ipv4_addr),
.B ipset
(a script for
.BR "ipset restore" ,
a hash:net set sized for the list),
.B p2p
.RI ( NAME : a.b.c.d \- e.f.g.h
lines),
.B dat
.RI ( aaa.bbb.ccc.ddd " \- " eee.fff.ggg.hhh " , 000 , " NAME
lines),
.B p2b
(the binary P2B list, version 3),
.B ranges
or
.B cidr
(what
.B import \-\-merge
prints, with
.B \-\-cidr
for the latter).)",
};

// ReadSettings checks the value with IdentifierProblem before it replaces the default. The
// manual's limit of 27 characters is ipset's 31 less the 4 of "-new".
constexpr Option Name{
    .longName = "--name",
    .valueName = "NAME",
    .help = "the set's name, and the ranges' name in block lists (default vantrel)",
    .manual = R"(For
.BR export :
the set's name in the nft and ipset scripts, and the name of every range in the p2p, dat and p2b
lists; by default
.BR vantrel .
It goes into scripts run as root, so it is an identifier: a letter, then letters, digits,
.B _
and
.BR \- ,
27 characters at most (ipset's 31, less the suffix
.B \-new
of the set that
.B \-\-replace
fills).)",
};

// ParseTable writes the family and name straight into the settings and returns a problem text when
// the value is malformed, which becomes a UsageError.
constexpr Option Table{
    .longName = "--table",
    .valueName = "TABLE",
    .help = "the nftables table, \"[FAMILY] NAME\" (default \"inet vantrel\")",
    .manual = R"(For
.B export \-\-to nft:
the table that holds the set, as
.RI [ FAMILY ]
.IR NAME ,
the family one of ip, ip6, inet, arp, bridge and netdev (inet when left out), the name an
identifier as for
.BR \-\-name .)",
};

// A flag only: it sets settings.replace, and WriteExport decides what each format does with it.
constexpr Option Replace{
    .longName = "--replace",
    .help = "scripts that replace the set's contents in one step",
    .manual = R"(For
.B export
to nft or ipset: a script that replaces the set's contents at once rather than defines it.
The nft script flushes the set and fills it again in the one transaction of
.BR "nft \-f" .
The ipset script fills a new set
.IB NAME \-new
and swaps it with
.IR NAME ,
which must exist, then destroys the old contents: the set in use is never empty or half
filled.)",
};

// When this is set, ranges go to a NamedRangeStore, which joins them only under equal names,
// instead of the RangeStore that merges them all.
constexpr Option KeepNames{
    .longName = "--keep-names",
    .help = "to p2p, dat and p2b, each range under the name its list gave it",
    .manual = R"(For
.B export
to p2p, dat and p2b: each range keeps the name its list gave it (the
.I NAME
of
.IR NAME : A \- B ,
the description of a DAT line, the name of a P2B record), and ranges without one get
.IR NAME .
Overlapping and adjacent ranges join only when their names are the same; each distinct name is
stored once.
A name is cleaned of what would break a parser of these lists: each colon, comma,
.B #
and control byte becomes a space, spaces at either end go, and it is cut to 255 bytes.)",
};

// OutputFileOption, ExceptOption and AllowEmptyOption are the same objects that import lists.
constexpr const Option* Options[] = {
    &To, &Name, &Table, &Replace, &OutputFileOption, &ExceptOption, &KeepNames, &AllowEmptyOption,
};

// Starts from ExportSettings' defaults and overrides only what was given. Each bad value is quoted
// through ShownText in its UsageError.
ExportSettings ReadSettings(const Arguments& args) {
    ExportSettings settings;
    if (const auto name = args.Value(Name)) {
        if (const auto problem = IdentifierProblem(*name))
            throw UsageError("--name: " + *problem + ": '" + rangefile::ShownText(*name) + "'");
        settings.name = *name;
    }
    if (const auto table = args.Value(Table))
        if (const auto problem = ParseTable(*table, settings))
            throw UsageError("--table: " + *problem + ": '" + rangefile::ShownText(*table) + "'");
    settings.replace = args.Has(Replace);
    return settings;
}

// Every input is read and merged before a byte is written, and the result is written only when
// every input was read whole and it holds an address (or --allow-empty): a script or list that a
// firewall or a client loads must not silently lack the ranges of an input that failed.
int Export(const Arguments& args) {
    const std::string formatName = *args.Value(To);
    const std::optional<ExportFormat> format = FindExportFormat(formatName);
    if (!format)
        throw UsageError("--to: not one of " + std::string(ExportFormatNames) + ": '" +
                         rangefile::ShownText(formatName) + "'");
    const ExportSettings settings = ReadSettings(args);
    const bool keepNames = args.Has(KeepNames);
    // Checked before any input is opened, so a wrong combination costs no reading.
    if (keepNames && *format != ExportFormat::P2p && *format != ExportFormat::Dat &&
        *format != ExportFormat::P2b)
        throw UsageError("--keep-names: only p2p, dat and p2b lists hold names");
    const std::vector<std::string>& except = args.Values(ExceptOption);
    const std::vector<std::string> inputs = args.OperandsOrDefault();

    const std::optional<std::string> output = args.Value(OutputFileOption);
    // Stays null when the result goes to standard output. A file is only made final by Commit at
    // the end, which no exception thrown in this block reaches.
    std::unique_ptr<rangefile::TWholeFileWriter> file;
    try {
        if (output) {
            rangefile::RemoveUnfinishedSaveOnSignals();
            file = std::make_unique<rangefile::TWholeFileWriter>(*output);
        }

        // The allow-lists are read first, and they are applied after the merge: by
        // NamedRangeStore::Finish with names, or by ExportRanges without them.
        const std::vector<TStoredRange> allowed = ReadAllowLists(except, output);
        RangeStore store;
        NamedRangeStore named(settings.name);
        InputsRead read;
        // Gathers every input's ranges into one store. Expect passes the input's byte count on to
        // the store before its ranges arrive.
        const RangeTarget keep{
            [&store](std::span<const TStoredRange> many) { store.AddMany(many); },
            [&store](std::uint64_t bytes) { store.Expect(bytes); }, true};
        NamedRangeTaker takeNamed;
        if (keepNames)
            takeNamed = [&named](const TStoredRange& range, std::string_view name) {
                named.Add(range, name);
            };
        for (const std::string& input : inputs)
            read.Take(ReadList(input, keepNames ? RangeTarget{} : keep, takeNamed));
        // Checked before anything is merged or written, so an input that was not read whole leaves
        // no output.
        RequireWholeInputs(read, output);

        if (keepNames)
            named.Finish(allowed);
        else
            store.Merge();
        // Picks the named ranges or the merged ones with the allowed addresses taken out, so both
        // the count below and WriteExport see what is actually exported.
        const ExportRanges ranges = keepNames ? ExportRanges(named.Ranges(), named.Names())
                                              : ExportRanges(store.Ranges(), allowed);
        OwnNetworkCount own;
        std::size_t count = 0;
        // One walk both counts the ranges and tallies the addresses that fall in loopback, private
        // or link-local space.
        ranges.ForEach([&](const TStoredRange& range) {
            own.Add(range);
            ++count;
        });
        // The count is taken after the allow-lists. Inputs whose every address is allowed give 0
        // here and end the command with nothing written, unless --allow-empty is given.
        if (count == 0 && !args.Has(AllowEmptyOption))
            throw CommandError({}, "no ranges left to export; " + NothingDone(output) +
                                       " (--allow-empty writes an empty result)");

        // Every piece of text WriteExport makes goes to the output file when there is one, and to
        // standard output otherwise.
        ExportOut out([&file](std::string_view text) {
            if (file)
                file->Write(text);
            else
                Print(text);
        });
        WriteExport(*format, settings, ranges, out);
        // Runs only after WriteExport has returned, so a failed write never leaves a partly
        // written file in place.
        if (file)
            file->Commit();
        // The warning comes after the result has been written, so it never holds the export back.
        if (const std::uint64_t addresses = own.Addresses(); addresses > 0)
            PrintError(OwnNetworkWarning(addresses));
    } catch (const rangefile::EInOutError& error) {
        throw CommandError(DisplayName(*output), error.Message());
    }
    return ExitOk;
}

} // namespace

// With no operands, OperandsOrDefault gives StdinName, so export reads standard input.
extern const Command ExportCommand{
    .name = "export",
    .options = Options,
    .operands = "[INPUT]...",
    .operandNaming = Naming::Inputs,
    .maxOperands = AnyNumber,
    .defaultOperand = StdinName,
    .help = "write the merged ranges of lists, read as import reads them, as an nftables or ipset "
            "script or a P2P, DAT or P2B block list; nothing is written if an input fails",
    .run = Export,
};

} // namespace vantrel::cli
