// The block lists that BitTorrent clients load: PeerGuardian text (P2P), eMule DAT, and the
// binary P2B list, each range under a name.
#pragma once

#include "export/ExportFormat.h"

namespace vantrel::cli {

// "NAME:a.b.c.d-e.f.g.h" lines.
void WriteP2pList(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out);

// "aaa.bbb.ccc.ddd - eee.fff.ggg.hhh , 000 , NAME" lines, every octet of three digits.
void WriteDatList(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out);

// A P2B list of version 3: the header, the table of names, then the ranges by name index.
void WriteP2bList(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out);

} // namespace vantrel::cli
