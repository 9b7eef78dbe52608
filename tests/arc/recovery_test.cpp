// The recovering walk: damaged copies of hand-made archives and of the fixture archives.
// Every member the damage did not touch must come back, and the bytes passed over are
// reported where they are.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "arc/arc.h"
#include "arc_test_util.h"
#include "archive_file.h"
#include "fixture_data.h"

namespace zk::arc {
namespace {

using arctest::Stored;

// Writes the value lowest byte first, the order in which the header holds its numbers: 9 becomes
// 09 00 00 00. The cast keeps the low 8 bits of each shifted value.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The walk of the bytes as a line: member names, "skip OFFSET+BYTES", then how it ended
// ("end", "cut NAME", "bad", "stub OFFSET" first when behind a program).
struct Trace {
    std::string line;
    // Copied when the walk has stopped, so callers can ask for the kind, start and skips after the
    // walk itself is gone.
    WalkFindings findings;
};

// Passing the decoder to WalkBegin is what turns recovery on. The file object is declared before
// the walk and lives as long, because the walk reads through its descriptor.
Trace Recover(const std::string& archive) {
    const arctest::ArchiveFile file(archive);
    Decoder d;
    ArchiveWalk w;
    WalkBegin(w, file.fd, archive.size(), &d);
    Trace t;
    MemberHeader h;
    WalkStatus s;
    uint64_t lastHeader = 0;
    // A skip is a step of the walk and not its end, so the loop runs on after one. The assignment
    // sits in the left operand, which is evaluated first, so the right one tests the new status.
    while ((s = WalkNext(w, h)) == WalkStatus::Member || s == WalkStatus::Skipped) {
        // The line is empty just at the first result, so the stub is named once and leads the
        // line. A walk that gives neither a member nor a skip names no stub.
        if (t.line.empty() && w.findings.stub) t.line = "stub " + std::to_string(w.findings.start);
        if (!t.line.empty()) t.line += " ";
        if (s == WalkStatus::Skipped) {
            // The newest entry is the skip just reported. The reference is used up before the next
            // WalkNext, which may add to the list and move its entries.
            const DamageSkip& k = w.findings.skips.back();
            t.line += "skip " + std::to_string(k.offset) + "+" + std::to_string(k.bytes);
            continue;
        }
        // Header offsets must rise strictly, or a member would be coming out twice or the walk
        // going backwards after a recovery. Zero also stands for "none yet", since the first
        // header may itself lie at offset 0.
        EXPECT_TRUE(h.headerOffset > lastHeader || lastHeader == 0) << h.name;
        lastHeader = h.headerOffset;
        for (const std::string& part : h.dirs) t.line += part + "/";
        t.line += h.name;
    }
    if (!t.line.empty()) t.line += " ";
    switch (s) {
        case WalkStatus::End: t.line += "end"; break;
        case WalkStatus::Truncated:
            // With cutShort set the header was read whole and the data ran out, so h names the
            // member. Otherwise the header itself was incomplete and there is no name to give.
            t.line += w.findings.cutShort ? "cut " + h.name : "cut header";
            break;
        case WalkStatus::BadHeader: t.line += "bad"; break;
        default: t.line += "other"; break;
    }
    t.findings = w.findings;
    return t;
}

// Takes its string by value, so the caller's archive stays whole and calls can be nested to damage
// two places.
std::string Zeroed(std::string s, size_t at) {
    s[at] = 0;
    return s;
}
// XOR with a nonzero value changes the byte whatever it held, where writing a fixed value could
// leave it as it was.
std::string Garbled(std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x5A);
    return s;
}
// The stored size follows the marker (1 byte), the method (1) and the name field (13), hence
// offset 15. The original size at offset 25 is left alone, so for a stored member the two lengths
// then disagree.
std::string WithSize(std::string s, size_t header, uint32_t size) {
    return s.replace(header + 15, 4, U32(size));
}

// A stored archive inside an archive: its members must not come out as the outer archive's
// unless nothing else reads on.
TEST(Recovery, DamagedCopiesOfAHandMadeArchive) {
    const std::string a = Stored("A.TXT", "alpha alpha"), b = Stored("B.TXT", "bravo");
    const std::string inner =
        Stored("X.TXT", "x-ray") + Stored("Y.TXT", "yankee") + arctest::EndMarker();
    // The inner archive is stored uncompressed, so the headers of X.TXT and Y.TXT lie in the outer
    // file's bytes as they are, and a search that runs into this data meets them.
    const std::string c = Stored("INNER.ARC", inner), d = Stored("D.TXT", "delta delta delta");
    const std::string e = Stored("E.TXT", "echo"), f = Stored("F.TXT", "foxtrot");
    // A member whose data hold bytes that read as a header of data past any file.
    const std::string fake =
        Stored("LURE.TXT", "xx" + WithSize(Stored("FAKE.TXT", ""), 0, 1u << 30));
    // Each stored member is a 29-byte header and its data, so A.TXT takes 40 bytes, B.TXT starts
    // at 40 and INNER.ARC at 74. The expected skips are built from these offsets.
    const std::string archive = a + b + c + d + arctest::EndMarker();
    const size_t atB = a.size(), atC = atB + b.size(), atD = atC + c.size();
    // The length is given because the text holds a NUL. Both 1a bytes are false starts, and the
    // second is followed by a valid method number, so the search has to look further than two
    // bytes to refuse it.
    const std::string stub("MZ\x1a\x00 a program \x1a\x02 that is no header", 35);
    const auto at = [](size_t v) { return std::to_string(v); };
    // The trace must match exactly, offsets and counts included. A skip of +0 means that a wrong
    // size ran over the next header: the walk went back to that header and passed over no bytes.
    struct Case {
        const char* what;
        std::string bytes;
        // With B.TXT's size raised from 5 to 9, its data seem to end at 40 + 29 + 9 = 78, inside
        // the header at 74, which gives "skip 74+0". With INNER.ARC's size set to 3, its data end
        // at 74 + 32 = 106, and all from there to D.TXT is one skip, Y.TXT's header included,
        // because D.TXT reads on.
        std::string trace;
    } cases[] = {
        {"undamaged", archive, "A.TXT B.TXT INNER.ARC D.TXT end"},
        {"a marker zeroed", Zeroed(archive, atB),
         "A.TXT skip " + at(atB) + "+" + at(b.size()) + " INNER.ARC D.TXT end"},
        {"the first marker zeroed", Zeroed(archive, 0),
         "skip 0+" + at(a.size()) + " B.TXT INNER.ARC D.TXT end"},
        {"junk before a header", a + b + "junk!" + c + d + arctest::EndMarker(),
         "A.TXT B.TXT skip " + at(atC) + "+5 INNER.ARC D.TXT end"},
        {"a size made larger", WithSize(archive, atB, 9),
         "A.TXT B.TXT skip " + at(atC) + "+0 INNER.ARC D.TXT end"},
        {"a size running past the file", WithSize(archive, atB, 1u << 30),
         "A.TXT skip " + at(atB) + "+" + at(b.size()) + " INNER.ARC D.TXT end"},
        {"a program in front", stub + archive,
         "stub " + at(stub.size()) + " A.TXT B.TXT INNER.ARC D.TXT end"},
        {"cut inside a member", archive.substr(0, atD + 33), "A.TXT B.TXT INNER.ARC cut D.TXT"},
        {"cut inside the stored archive", archive.substr(0, atC + 29 + 40),
         "A.TXT B.TXT cut INNER.ARC"},
        {"the stored archive's header damaged", Zeroed(archive, atC),
         "A.TXT B.TXT skip " + at(atC) + "+" + at(c.size()) + " D.TXT end"},
        {"the stored archive's size garbled", WithSize(archive, atC, 3),
         "A.TXT B.TXT INNER.ARC skip " + at(atC + 32) + "+" + at(atD - atC - 32) + " D.TXT end"},
        {"the stored archive last, its header damaged",
         Zeroed(a + c + arctest::EndMarker(), a.size()),
         "A.TXT skip " + at(a.size()) + "+29 X.TXT Y.TXT end"},
        {"two markers zeroed: the members between them come back too",
         Zeroed(Zeroed(a + b + c + d + e + f + arctest::EndMarker(), atB), atD + d.size()),
         "A.TXT skip " + at(atB) + "+" + at(b.size()) + " INNER.ARC D.TXT skip " +
             at(atD + d.size()) + "+" + at(e.size()) + " F.TXT end"},
        {"a marker zeroed, and a later size that runs over the next member",
         WithSize(Zeroed(a + b + c + d + e + f + arctest::EndMarker(), atB), atD,
                  static_cast<uint32_t>(17 + e.size() + 3)),
         "A.TXT skip " + at(atB) + "+" + at(b.size()) + " INNER.ARC D.TXT skip " +
             at(atD + d.size()) + "+0 E.TXT F.TXT end"},
        {"a size that leads to what looks like a member the file cuts short",
         WithSize(a + b + c + fake + arctest::EndMarker(), atB,
                  static_cast<uint32_t>(atD + 29 + 2 - (atB + 29))),
         "A.TXT B.TXT skip " + at(atC) + "+0 INNER.ARC LURE.TXT end"},
        {"a size made larger, and the next marker zeroed",
         WithSize(Zeroed(a + b + c + d + e + f + arctest::EndMarker(), atC), atB,
                  static_cast<uint32_t>(atD + d.size() + 29 + 1 - (atB + 29))),
         "A.TXT B.TXT skip " + at(atD) + "+0 D.TXT E.TXT F.TXT end"},
        {"the last member's marker zeroed", Zeroed(archive, atD), "A.TXT B.TXT INNER.ARC bad"},
        {"no header at all", "hello \x1a\x02 world, no archive here", "bad"},
    };
    for (const Case& k : cases) EXPECT_EQ(Recover(k.bytes).line, k.trace) << k.what;

    const Trace stubbed = Recover(stub + archive);
    EXPECT_EQ(KindOf(stubbed.findings), ArchiveKind::ArcBehindStub);
    EXPECT_EQ(stubbed.findings.start, stub.size());
    EXPECT_EQ(KindOf(Recover(archive).findings), ArchiveKind::Arc);
    // A damaged first member is a skip from offset 0 and not a stub, so the kind stays Arc
    // although the first good header lies further on.
    EXPECT_EQ(KindOf(Recover(Zeroed(archive, 0)).findings), ArchiveKind::Arc);
    EXPECT_EQ(KindOf(Recover("plain text").findings), ArchiveKind::NotArc);
}

// A walk without a prover stops at the damage as it always has.
TEST(Recovery, OnlyWhenAsked) {
    const std::string archive = Stored("A.TXT", "a") + "junk" + Stored("B.TXT", "b");
    const arctest::ArchiveFile file(archive);
    ArchiveWalk w;
    // No decoder is passed, so the second WalkNext meets "junk" at offset 30, where a marker
    // should be, and stops there instead of searching for B.TXT.
    WalkBegin(w, file.fd, archive.size());
    MemberHeader h;
    EXPECT_EQ(WalkNext(w, h), WalkStatus::Member);
    EXPECT_EQ(WalkNext(w, h), WalkStatus::BadHeader);
    EXPECT_TRUE(w.findings.skips.empty());
}

TEST(Recovery, PlausibleHeaders) {
    // The refused cases each change one field of this header, so a refusal can be put down to that
    // field. For month 13 the bytes a2 01 are the date 0x01A2, whose month bits (0x01A2 >> 5) give
    // 13.
    const std::string good = Stored("GOOD.TXT", "data");
    struct Case {
        const char* what;
        std::string bytes;
        bool plausible;
    } cases[] = {
        {"a stored member", good, true},
        {"no marker", Zeroed(good, 0), false},
        {"an unknown method", std::string(good).replace(1, 1, "\x0c"), false},
        {"an empty name", std::string(good).replace(2, 1, std::string(1, '\0')), false},
        {"a control byte in the name", std::string(good).replace(3, 1, "\x07"), false},
        {"a name without its NUL", std::string(good).replace(2, 13, "ABCDEFGHIJKLM"), false},
        {"a CP/M name with '/'", Stored("S/TREK.BAS", "10 REM"), true},
        {"month 13", std::string(good).replace(19, 2, "\xa2\x01"), false},
        {"data past the file", WithSize(good, 0, 5), false},
        {"stored, its lengths differ", std::string(good).replace(25, 1, "\x05"), false},
    };
    for (const Case& k : cases) {
        MemberHeader h;
        // The length is passed on both sides of the offset 0, so the bytes at hand are the whole
        // file. That puts a stored size of 5 past its end, as 4 bytes of data follow the header.
        EXPECT_EQ(PlausibleHeader(reinterpret_cast<const uint8_t*>(k.bytes.data()), k.bytes.size(),
                                  0, k.bytes.size(), h),
                  k.plausible)
            << k.what;
    }
}

// The search for the first header goes as far as the walk allows: an archive behind a longer
// program is not found, and the file is no archive.
TEST(Recovery, TheFirstHeaderIsSearchedForUpToTheLimit) {
    const std::string archive = Stored("A.TXT", "alpha") + arctest::EndMarker();
    const std::string program(5000, 'P');
    const arctest::ArchiveFile file(program + archive);
    Decoder d;
    // The header lies at offset 5000. A limit of 5001 reaches it and 5000 does not: the limit is
    // the first offset no longer tried.
    for (const uint64_t limit : {uint64_t{5001}, uint64_t{5000}}) {
        ArchiveWalk w;
        WalkBegin(w, file.fd, program.size() + archive.size(), &d);
        // Has to be set before the first WalkNext, since that call makes the search.
        w.firstSearchLimit = limit;
        MemberHeader h;
        const bool within = limit > program.size();
        EXPECT_EQ(WalkNext(w, h), within ? WalkStatus::Member : WalkStatus::BadHeader) << limit;
        EXPECT_EQ(KindOf(w.findings), within ? ArchiveKind::ArcBehindStub : ArchiveKind::NotArc);
        if (within) {
            EXPECT_EQ(h.headerOffset, program.size());
        }
    }
}

// The recipe for a member's data, not the data: FixtureData makes the same bytes again from these
// three values.
struct Row {
    std::string kind;
    size_t size;
    uint32_t seed;
};

// Maps archive to member name to recipe. A manifest that can't be opened gives an empty map, which
// the caller must check for. If a name came twice in one archive, the later line would win.
std::map<std::string, std::map<std::string, Row>> Manifest() {
    std::ifstream manifest(std::string(ZK_ARC_FIXTURES) + "/manifest.txt");
    std::map<std::string, std::map<std::string, Row>> out;
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string archive, tool, name;
        int method;
        Row r;
        in >> archive >> tool >> method >> name >> r.kind >> r.size >> r.seed;
        out[archive][name] = r;
    }
    return out;
}

// Half-open, in offsets of the undamaged archive: to is the first byte after the data.
struct Span {
    std::string name;
    uint64_t from, to;  // header and data
};

// Damaged copies of every fixture archive, one damage at each member in turn: every member
// whose bytes the damage left alone is found again and decodes to its data; nothing found
// decodes to anything but its own member's data.
TEST(Recovery, EveryUntouchedFixtureMemberComesBack) {
    const auto manifest = Manifest();
    // Without this a missing manifest would leave the loops nothing to do and the test would pass.
    ASSERT_FALSE(manifest.empty());
    // One decoder serves as the walk's prover and also decodes members between its steps, so
    // neither use may count on state left in it by the other.
    Decoder d;
    for (const auto& [archive, rows] : manifest) {
        const std::string bytes = arctest::ReadFile(std::string(ZK_ARC_FIXTURES) + "/" + archive);
        std::vector<Span> spans;
        {
            // An undamaged archive must give no skips even with recovery on, or sound data would
            // be taken for damage.
            const Trace t = Recover(bytes);
            ASSERT_TRUE(t.findings.skips.empty()) << archive;
        }
        {
            const arctest::ArchiveFile file(bytes);
            ArchiveWalk w;
            // The spans come from a walk without a prover, so what the recovering walk is measured
            // against does not depend on recovery.
            WalkBegin(w, file.fd, bytes.size());
            MemberHeader h;
            while (WalkNext(w, h) == WalkStatus::Member)
                if (!IsDirectory(h))
                    spans.push_back({h.name, h.headerOffset, h.dataOffset + h.storedSize});
        }
        for (size_t i = 0; i < spans.size(); ++i) {
            const uint64_t at = spans[i].from;
            struct Damage {
                const char* what;
                std::string bytes;
                // Junk and a stub change no existing byte, so their ranges are empty and touch no
                // member: all of them must come back. A garbled size changes one byte, the second
                // of the field, so a size below 256 grows by 0x5A00, or 23040.
                uint64_t from, to;  // the bytes changed (for a cut: to the end)
            } damages[] = {
                {"marker zeroed", Zeroed(bytes, at), at, at + 1},
                {"junk inserted", bytes.substr(0, at) + "\x01junk" + bytes.substr(at), at, at},
                {"size garbled", Garbled(bytes, at + 16), at + 16, at + 17},
                {"cut inside", bytes.substr(0, (spans[i].from + spans[i].to) / 2 + 1),
                 (spans[i].from + spans[i].to) / 2 + 1, UINT64_MAX},
                {"stub in front", std::string("MZ\x90\x00 DOS stub \x1a\x1a\x01", 17) + bytes, 0,
                 0},
            };
            for (const Damage& g : damages) {
                const arctest::ArchiveFile file(g.bytes);
                ArchiveWalk w;
                WalkBegin(w, file.fd, g.bytes.size(), &d);
                MemberHeader h;
                WalkStatus s;
                // Keyed by name, because inserted bytes shift the offsets of the members behind
                // them.
                std::map<std::string, bool> whole;
                while ((s = WalkNext(w, h)) == WalkStatus::Member || s == WalkStatus::Skipped) {
                    if (s != WalkStatus::Member || IsDirectory(h)) continue;
                    std::string out;
                    const auto row = rows.find(h.name);
                    // A failed decode is no error here, since the damaged member may still be
                    // returned. If its bytes were untouched, the check after the walk reports it
                    // as lost.
                    if (DecodeMember(d, w, h, arctest::Append, &out).result == DecodeResult::Ok) {
                        // Data that decode under a name the manifest lacks mean that something
                        // inside a member was taken for a member. The check also guards the use of
                        // row below.
                        ASSERT_NE(row, rows.end()) << archive << " " << g.what << " " << h.name;
                        EXPECT_TRUE(out == fixtures::FixtureData(row->second.kind, row->second.size,
                                                                 row->second.seed))
                            << archive << " " << g.what << " " << i << ": " << h.name;
                        whole[h.name] = true;
                    }
                }
                for (const Span& m : spans) {
                    // Two half-open ranges overlap when each starts before the other ends. A
                    // marker zeroed at 40 changes 40 to 41: a member spanning 0 to 40 is
                    // untouched, one starting at 40 is touched.
                    const bool touched =
                        g.to == UINT64_MAX ? m.to > g.from : m.from < g.to && m.to > g.from;
                    if (!touched) {
                        // A name that was never decoded is not in the map, and the lookup then
                        // adds it as false, so a member not found and one that failed to decode
                        // both count as lost.
                        EXPECT_TRUE(whole[m.name]) << archive << ", " << g.what << " at member "
                                                   << i << ": " << m.name << " lost";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace zk::arc
