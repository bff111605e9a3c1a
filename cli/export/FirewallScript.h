// Scripts that load a merged list into the kernel's firewall: an nftables interval set for
// "nft -f" and a hash:net set for "ipset restore", each defined, or with replace filled anew in
// one step.
#pragma once

#include "export/ExportFormat.h"

namespace vantrel::cli {

// The ipset set that a replacement fills before it swaps it with the set in use.
inline constexpr std::string_view TemporarySetSuffix = "-new";

void WriteNftScript(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out);

void WriteIpsetScript(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out);

} // namespace vantrel::cli
