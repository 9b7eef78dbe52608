// pkxarc in scripts: members to standard output (-c), archives converted to tar and ZIP and
// unpacked again by tar and unzip, JSON reports, --check over a tree with worker threads,
// --summary over split runs and the GNU parallel recipe. The real binary, end to end.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "arc_test_util.h"
#include "fixture_data.h"

namespace zk::arctest {
namespace {

using nlohmann::json;
using test::CutShort;
namespace fs = std::filesystem;

using test::Ran;

// Runs argv (a shell command when it is {"/bin/sh", "-c", ...}) with the environment changes
// given, standard input from input, standard output and error apart. The time zone is fixed,
// west of Greenwich without summer time, so that local times are not UTC by chance.
Ran Exec(const std::vector<std::string>& args, const std::string& input = "",
         const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<std::pair<std::string, std::string>> all = {{"TZ", "XST3"}};
    all.insert(all.end(), env.begin(), env.end());
    return test::RunCommand(args, {.input = input, .env = all});
}

Ran Shell(const std::string& command) { return Exec({"/bin/sh", "-c", command}); }

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file tree as path -> "d" for a directory, else "f <mtime seconds> <bytes>".
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> t;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        struct stat st;
        lstat(e.path().c_str(), &st);
        if (S_ISDIR(st.st_mode))
            t[rel] = "d";
        else
            t[rel] = "f " + std::to_string(st.st_mtime) + " " + ReadFile(e.path().string());
    }
    return t;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A stored member whose CRC no longer matches its data.
std::string Damaged(const std::string& name, const std::string& data) {
    std::string m = Stored(name, data);
    m[23] ^= 0x55;
    return m;
}

// A program in front of an archive, as in a self-extracting one: 1,000 bytes without a
// marker byte.
std::string Stub() {
    std::string p = "MZ";
    for (int i = 0; p.size() < 1000; ++i) p += static_cast<char>('A' + i % 26);
    return p;
}

// 1995-05-31 12:00:00.37 UTC as a RISC OS time stamp (centiseconds since 1900).
constexpr uint64_t kRiscOsCs = (uint64_t{801921600} + 2208988800u) * 100 + 37;
constexpr uint32_t kLoad = 0xFFFFFF00u | static_cast<uint32_t>(kRiscOsCs >> 32);
constexpr uint32_t kExec = static_cast<uint32_t>(kRiscOsCs);

class Pipelines : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir / "arcs"); }
    std::string Arc(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / "arcs" / name).string();
        WriteFile(path, bytes);
        return path;
    }
    std::string Real() {
        return Arc("REAL.ARC", ReadFile(std::string(ZK_ARC_FIXTURES) + "/real.arc"));
    }
    test::TempDir dir{"zk-pipe-"};
};

// -c writes the members' bytes and nothing else to standard output; a member chosen by two
// names comes once; a damaged member writes nothing and gives status 1.
TEST_F(Pipelines, CatWritesTheMembersBytesInArchiveOrder) {
    const std::string real = Real();
    const std::string hex = fixtures::FixtureData("hex", 50002, 3);
    const std::string text = fixtures::FixtureData("text", 90000, 5);
    const std::string tiny = fixtures::FixtureData("text", 9, 1);
    const std::string mixed =
        Arc("MIXED.ARC", Stored("A.TXT", "alpha") + Damaged("BAD.TXT", "bad") +
                             Stored("C.TXT", "gamma") + EndMarker());
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int code;
        std::string err;  // a part of standard error; "" for none at all
    };
    const Case cases[] = {
        {{real, "hex.txt"}, hex, 0, ""},
        {{mixed}, "alphagamma", 1, "BAD.TXT: fails CRC check; not written"},
        {{mixed, "BAD.TXT"}, "", 1, "BAD.TXT: fails CRC check"},
        {{mixed, "NONE.TXT", "C.TXT"}, "gamma", 1, "NONE.TXT: no such member"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {ZK_PKXARC, "-c"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Ran r = Exec(argv);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Every member in archive order (TINY.TXT and TEXT.TXT both match T*.TXT, TINY.TXT also
    // by its own name: it comes once, in its place).
    const Ran all = Exec({ZK_PKXARC, "-c", real});
    const Ran some = Exec({ZK_PKXARC, "-c", real, "tiny.txt", "T*.TXT", "HEX.TXT"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(some.code, 0) << some.err;
    using fixtures::FixtureData;
    // (The archive holds its members in name order, as arc writes them.) Compared whole,
    // not printed: a difference would be a screenful of bytes.
    const std::string want = FixtureData("empty", 0, 0) + hex + FixtureData("hex", 3000, 4) +
                             FixtureData("mixed", 300000, 6) + FixtureData("runs", 6000, 2) + text +
                             tiny;
    EXPECT_EQ(all.out.size(), want.size());
    EXPECT_TRUE(all.out == want);
    EXPECT_TRUE(some.out == hex + text + tiny);
}

// Unpacks a ZIP as DOS tools read it: names without the UTF-8 flag are code page 437, every
// non-empty member deflated; file times from the entries' local date and time. Says what is
// wrong and ends with 1 when an entry breaks those rules.
constexpr const char* kUnzipScript = R"(
import os, sys, time, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    if i.flag_bits & 0x800: sys.exit("UTF-8 flag set on " + i.filename)
    if i.file_size and i.compress_type != zipfile.ZIP_DEFLATED: sys.exit("not deflated: " + i.filename)
    z.extract(i, sys.argv[2])
for i in z.infolist():
    if not i.is_dir():
        t = time.mktime(i.date_time + (0, 0, -1))
        os.utime(os.path.join(sys.argv[2], i.filename), (t, t))
)";

// The tar and the ZIP, unpacked again, give exactly the files extraction writes: names (code
// page 437 ones too), directories, bytes and times, for a plain archive, an ARC 6 archive with
// directories and a Spark archive with RISC OS time stamps.
TEST_F(Pipelines, TarAndZipUnpackToWhatExtractionWrites) {
    const std::string spark =
        SparkMember(0x82, "Text", "stored text", "stored text", kLoad, kExec) +
        SparkDir("!App",
                 SparkMember(0x82, "Run", "run it", "run it", kLoad, kExec) +
                     SparkDir("Res", SparkMember(0x82, "Sprites", "spr", "spr", kLoad, kExec))) +
        std::string("\x1A\x80", 2);
    const std::string arc6 = Arc6Dir("DOCS", Stored("READ.ME", "hello") +
                                                 Arc6Dir("SUB", Stored("DEEP.TXT", "deep inside")) +
                                                 Arc6Dir("NONE", "")) +
                             Stored("CAF\x82.TXT", "caf\xc3\xa9") +
                             Stored("\xE0LPHA.TXT", "alpha") + Stored("S/TREK.BAS", "cp/m") +
                             EndMarker();
    const std::string script = (dir / "unzip.py").string();
    WriteFile(script, kUnzipScript);
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"plain", Real()},
                                     {"arc6", Arc("ARC6.ARC", arc6)},
                                     {"spark", Arc("SPARK.ARC", spark)}}) {
        SCOPED_TRACE(name);
        const fs::path extracted = dir / (name + "-x"), fromTar = dir / (name + "-t"),
                       fromZip = dir / (name + "-z");
        for (const fs::path& d : {extracted, fromTar, fromZip}) fs::create_directory(d);
        const Ran x = Exec({ZK_PKXARC, path, extracted.string() + "/"});
        ASSERT_EQ(x.code, 0) << x.out << x.err;
        const Ran t = Shell(std::string(ZK_PKXARC) + " --tar " + Quoted(path) + " | tar -x -C " +
                            Quoted(fromTar.string()));
        EXPECT_EQ(t.code, 0) << t.err;
        EXPECT_EQ(t.err, "");
        const std::string zip = (dir / (name + ".zip")).string();
        const Ran z = Shell(std::string(ZK_PKXARC) + " --zip " + Quoted(path) + " > " +
                            Quoted(zip) + " && python3 " + Quoted(script) + " " + Quoted(zip) +
                            " " + Quoted(fromZip.string()));
        EXPECT_EQ(z.code, 0) << z.err;
        const auto want = Tree(extracted);
        EXPECT_GE(want.size(), 3u);
        EXPECT_EQ(Tree(fromTar), want);
        EXPECT_EQ(Tree(fromZip), want);
    }
    // The names: UTF-8 in the tar, the archive's code page 437 bytes in the ZIP.
    const Ran tarNames =
        Shell(std::string(ZK_PKXARC) + " --tar " + Quoted((dir / "arcs/ARC6.ARC").string()) +
              " | tar -t --quoting-style=literal");
    EXPECT_EQ(Lines(tarNames.out),
              (std::vector<std::string>{"DOCS/", "DOCS/READ.ME", "DOCS/SUB/", "DOCS/SUB/DEEP.TXT",
                                        "DOCS/NONE/", "CAF\xc3\xa9.TXT", "\xce\xb1LPHA.TXT",
                                        "S_TREK.BAS"}));
    const std::string zip = ReadFile(dir / "arc6.zip");
    EXPECT_NE(zip.find("CAF\x82.TXT"), std::string::npos);
    EXPECT_EQ(zip.find("CAF\xc3\xa9.TXT"), std::string::npos);
}

// A damaged member is left out of the tar and the ZIP, said on standard error, status 1; the
// others are all there. A second member of a name already written is left out as extraction
// into an empty directory leaves it.
TEST_F(Pipelines, ConvertersLeaveOutDamagedAndRepeatedMembers) {
    const std::string path =
        Arc("BAD.ARC", Stored("A.TXT", "alpha") + Damaged("BAD.TXT", "bad") +
                           Stored("a.txt", "again") + Stored("C.TXT", "gamma") + EndMarker());
    for (const char* format : {"--tar", "--zip"}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / (std::string(format + 2) + "-out");
        fs::create_directory(out);
        const std::string file = out.string() + ".pack";
        const Ran r = Exec(
            {"/bin/sh", "-c",
             std::string(ZK_PKXARC) + " " + format + " " + Quoted(path) + " > " + Quoted(file)});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("BAD.TXT: fails CRC check; left out"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("a.txt: a member of that name is written already; left out"),
                  std::string::npos)
            << r.err;
        const Ran u =
            Shell(std::string(format[2] == 't' ? "tar -x -f " : "unzip -q ") + Quoted(file) +
                  (format[2] == 't' ? " -C " : " -d ") + Quoted(out.string()));
        EXPECT_EQ(u.code, 0) << u.err;
        std::map<std::string, std::string> files;
        for (auto& [rel, what] : Tree(out)) files[rel] = what.substr(what.rfind(' ') + 1);
        EXPECT_EQ(files,
                  (std::map<std::string, std::string>{{"A.TXT", "alpha"}, {"C.TXT", "gamma"}}));
    }
    // Not onto a terminal: the bytes would only garble it.
    const Ran tty = Shell("script -qec " +
                          Quoted(std::string(ZK_PKXARC) + " --zip " + Quoted(path)) + " /dev/null");
    EXPECT_NE(tty.out.find("not written to a terminal"), std::string::npos) << tty.out << tty.err;
}

// Every field of a member entry is there with its type; what it says is checked by the caller.
void ExpectMemberFields(const json& m) {
    for (const char* key : {"name", "path", "method_name", "crc", "status"})
        EXPECT_TRUE(m.contains(key) && m[key].is_string()) << key << " in " << m.dump();
    for (const char* key : {"length", "stored", "method"})
        EXPECT_TRUE(m.contains(key) && m[key].is_number_unsigned()) << key << " in " << m.dump();
    EXPECT_TRUE(m.contains("date") && (m["date"].is_string() || m["date"].is_null())) << m.dump();
    if (m.contains("message")) {
        EXPECT_TRUE(m["message"].is_string());
    }
    EXPECT_EQ(m["crc"].get<std::string>().size(), 4u) << m.dump();
}

json ParseOne(const std::string& out) {
    const std::vector<std::string> lines = Lines(out);
    EXPECT_EQ(lines.size(), 1u) << out;
    if (lines.size() != 1) return json();
    return json::parse(lines[0]);
}

// -t --json and -v --json: one JSON object a line for a plain, a damaged, a cut, a stub and a
// not-ARC file, with every field; names with control bytes and code page 437 glyphs come out
// as valid JSON.
TEST_F(Pipelines, JsonReportsSayWhatEachArchiveHolds) {
    std::string stub = Stub() + Stored("IN.TXT", "inside") + EndMarker();
    const std::string good = Stored("A.TXT", "alpha") + Stored("B.TXT", "beta") + EndMarker();
    const std::string damaged = Stored("A.TXT", "alpha") + Damaged("B.TXT", "beta") + EndMarker();
    const std::string cut = CutShort(good, good.size() - 5);
    const std::string dirs = Arc6Dir("DOCS", Stored("READ.ME", "r")) + EndMarker();
    const std::string unknown = Member(99, "ODD.BIN", "xx", "xx") + EndMarker();
    const std::string acorn =
        SparkMember(0x82, "Text", "t", "t", kLoad, kExec) + std::string("\x1A\x80", 2);
    struct Want {
        std::string path, status;
    };
    struct Case {
        std::string name, bytes;
        const char* mode;
        std::string kind;
        uint64_t offset;
        bool ok;
        std::vector<Want> members;
        int code;
    };
    const Case cases[] = {
        {"GOOD.ARC", good, "-t", "arc", 0, true, {{"A.TXT", "ok"}, {"B.TXT", "ok"}}, 0},
        {"BAD.ARC", damaged, "-t", "arc", 0, false, {{"A.TXT", "ok"}, {"B.TXT", "damaged"}}, 1},
        // Listing does not decode: the damage is not seen.
        {"BADLIST.ARC", damaged, "-v", "arc", 0, true, {{"A.TXT", "ok"}, {"B.TXT", "ok"}}, 0},
        {"CUT.ARC", cut, "-t", "arc", 0, false, {{"A.TXT", "ok"}, {"B.TXT", "cut short"}}, 1},
        {"CUTLIST.ARC", cut, "-v", "arc", 0, false, {{"A.TXT", "ok"}, {"B.TXT", "cut short"}}, 1},
        {"SFX.EXE", stub, "-t", "arc behind a stub", 1000, true, {{"IN.TXT", "ok"}}, 0},
        {"TEXT.ARC", "just some text, no archive\n", "-t", "not arc", 0, false, {}, 1},
        {"ODD.ARC", unknown, "-t", "arc", 0, false, {{"ODD.BIN", "unknown method"}}, 1},
        {"DIRS.ARC", dirs, "-t", "arc", 0, true, {{"DOCS", "ok"}, {"DOCS/READ.ME", "ok"}}, 0},
        {"SPARK.ARC", acorn, "-t", "spark", 0, true, {{"Text", "ok"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.mode);
        const std::string path = Arc(c.name, c.bytes);
        const Ran r = Exec({ZK_PKXARC, c.mode, "--json", path});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        const json j = ParseOne(r.out);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j["archive"], path);
        EXPECT_EQ(j["kind"], c.kind);
        EXPECT_EQ(j["offset"], c.offset);
        EXPECT_EQ(j["ok"], c.ok);
        EXPECT_TRUE(j["damage"].is_array());
        ASSERT_TRUE(j["members"].is_array());
        std::vector<std::pair<std::string, std::string>> got, want;
        for (const json& m : j["members"]) {
            ExpectMemberFields(m);
            got.emplace_back(m["path"], m["status"]);
        }
        for (const Want& m : c.members) want.emplace_back(m.path, m.status);
        EXPECT_EQ(got, want);
        if (c.kind == "not arc") {
            EXPECT_EQ(j["message"], "not an ARC archive");
        }
    }
    // Junk between two members: passed over, said in "damage" and in the --check line.
    const std::string first = Stored("A.TXT", "alpha");
    const std::string junky =
        Arc("JUNK.ARC", first + "junk junk junk" + Stored("B.TXT", "beta") + EndMarker());
    for (const char* mode : {"-t", "-v"}) {
        const Ran r = Exec({ZK_PKXARC, mode, "--json", junky});
        EXPECT_EQ(r.code, 1) << mode;
        const json j = ParseOne(r.out);
        EXPECT_EQ(j["ok"], false) << mode;
        EXPECT_EQ(j["damage"], json::parse("[{\"offset\": " + std::to_string(first.size()) +
                                           ", \"bytes\": 14}]"))
            << mode;
        EXPECT_EQ(j["members"].size(), 2u) << mode;
    }
    EXPECT_EQ(Lines(Exec({ZK_PKXARC, "--check", junky}).out).front(),
              junky + ": damaged, 2 members: damaged: 14 bytes skipped at offset " +
                  std::to_string(first.size()));
    // One member in full: the date as extraction sets it in the zone in force, the CRC in hex.
    const json real = ParseOne(Exec({ZK_PKXARC, "-t", "--json", Real(), "TINY.TXT"}).out);
    ASSERT_EQ(real["members"].size(), 1u);
    EXPECT_EQ(real["members"][0],
              json::parse(R"({"name":"TINY.TXT","path":"TINY.TXT","length":9,"stored":9,
                              "method":2,"method_name":"Stored","date":"1987-01-02T13:04:56",
                              "crc":")" +
                          ([] {
                              char h[8];
                              std::snprintf(h, sizeof h, "%04X",
                                            CrcOf(fixtures::FixtureData("text", 9, 1)));
                              return std::string(h);
                          })() +
                          R"(","status":"ok"})"));
    // The RISC OS stamp of a Spark member, in local time (3 hours west of UTC).
    const json spark = ParseOne(Exec({ZK_PKXARC, "-v", "--json", dir / "arcs/SPARK.ARC"}).out);
    EXPECT_EQ(spark["members"][0]["date"], "1995-05-31T09:00:00");
    // Control bytes and code page 437 glyphs in a name: the line still parses, and the name
    // holds the glyphs, never the raw bytes.
    const std::string odd = Arc("ODD2.ARC", Stored("A\x01\x1B[2J\x82", "x") + EndMarker());
    const Ran r = Exec({ZK_PKXARC, "-v", "--json", odd});
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(ParseOne(r.out)["members"][0]["name"], "A\xe2\x98\xba\xe2\x86\x90[2J\xc3\xa9");
}

// pkxarc --json ARCHIVE DEST/: the files are written as ever, the progress goes to standard
// error, and standard output holds the one JSON line that says what became of each member.
TEST_F(Pipelines, JsonExtractionSaysWhatBecameOfEachMember) {
    const std::string path =
        Arc("X.ARC", Stored("A.TXT", "alpha") + Damaged("BAD.TXT", "bad") +
                         Stored("KEEP.TXT", "new") + Member(99, "ODD.BIN", "xx", "xx") +
                         Arc6Dir("D", Stored("IN.TXT", "in")) + EndMarker());
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WriteFile(out / "KEEP.TXT", "old");
    const Ran r = Exec({ZK_PKXARC, "--json", path, out.string() + "/"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Extracted A.TXT"), std::string::npos) << r.err;
    const json j = ParseOne(r.out);
    EXPECT_EQ(j["ok"], false);
    std::vector<std::vector<std::string>> got;
    for (const json& m : j["members"]) {
        ExpectMemberFields(m);
        got.push_back({m["path"], m["status"], m.value("message", "")});
    }
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                       {"A.TXT", "written", ""},
                       {"BAD.TXT", "failed", "fails CRC check; not written"},
                       {"KEEP.TXT", "failed", "exists; not overwritten (no terminal to ask)"},
                       {"ODD.BIN", "unknown method", "unknown method 99"},
                       {"D", "written", ""},
                       {"D/IN.TXT", "written", ""}}));
    EXPECT_EQ(ReadFile(out / "A.TXT"), "alpha");
    EXPECT_EQ(ReadFile(out / "KEEP.TXT"), "old");
    EXPECT_EQ(ReadFile(out / "D/IN.TXT"), "in");
    EXPECT_FALSE(Exists(out / "BAD.TXT"));
}

// On a terminal the overwrite question is asked as ever, and a member left as it was by the
// answer is "kept" in the report (which goes to the terminal too, after the question).
TEST_F(Pipelines, JsonExtractionOnATerminalSaysKept) {
    const std::string path =
        Arc("K.ARC", Stored("KEEP.TXT", "new") + Stored("NEW.TXT", "n") + EndMarker());
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WriteFile(out / "KEEP.TXT", "old");
    int code = -1;
    const std::string seen =
        test::AnswerPrompt({ZK_PKXARC, "--json", path, out.string() + "/"}, 'n', code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_NE(seen.find("KEEP.TXT exists. Overwrite?"), std::string::npos) << seen;
    const size_t at = seen.find("{\"archive\"");
    ASSERT_NE(at, std::string::npos) << seen;
    const json j = json::parse(seen.substr(at, seen.find('\r', at) - at));
    EXPECT_EQ(j["ok"], true);
    ASSERT_EQ(j["members"].size(), 2u);
    EXPECT_EQ(j["members"][0]["status"], "kept");
    EXPECT_EQ(j["members"][1]["status"], "written");
    EXPECT_EQ(ReadFile(out / "KEEP.TXT"), "old");
}

// A tree with good, damaged, cut, stub, not-ARC and unrelated files, links that must not be
// followed, and a directory of many small archives.
class CheckTree : public Pipelines {
  protected:
    void SetUp() override {
        Pipelines::SetUp();
        const std::string good = Stored("A.TXT", "alpha") + Stored("B.TXT", "beta") + EndMarker();
        fs::create_directories(tree / "a/b");
        fs::create_directories(tree / "many");
        WriteFile(tree / "a/GOOD.ARC", good);
        WriteFile(tree / "a/BAD.ARC",
                  Stored("A.TXT", "alpha") + Damaged("B.TXT", "beta") + EndMarker());
        WriteFile(tree / "a/b/CUT.ARK", CutShort(good, good.size() - 5));
        WriteFile(tree / "a/b/SFX.EXE", Stub() + Stored("IN.TXT", "in") + EndMarker());
        WriteFile(tree / "a/CONTENT", Stored("ONE.TXT", "one") + EndMarker());  // no extension
        WriteFile(tree / "a/NOTARC.PAK", "text that is no archive\n");
        WriteFile(tree / "a/README.TXT", "a note\n");
        WriteFile(tree / "a/data.bin", std::string("\x1A\xFF\x00junk", 7));
        fs::create_directory_symlink("a", tree / "link");
        fs::create_symlink("GOOD.ARC", tree / "a/LINK.ARC");
        // Many archives whose lines must still come out in order with eight threads, every
        // seventh one damaged.
        for (int i = 0; i < 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "many/M%03d.ARC", i);
            const std::string body(static_cast<size_t>(i * 37 % 900),
                                   static_cast<char>('a' + i % 26));
            WriteFile(tree / name, (i % 7 ? Stored("F.TXT", body) : Damaged("F.TXT", body)) +
                                       Stored("G.TXT", "g") + EndMarker());
        }
    }
    fs::path tree = dir / "tree";
};

TEST_F(CheckTree, LinesComeInPathOrderWhateverTheThreadsWithTheSummaryAndStatus) {
    const std::string t = tree.string();
    const Ran one = Exec({ZK_PKXARC, "--check", "-j", "1", t});
    const Ran eight = Exec({ZK_PKXARC, "--check", "-j8", t});
    EXPECT_EQ(one.code, 1);
    EXPECT_EQ(eight.code, 1);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(eight.out, one.out);
    const std::vector<std::string> lines = Lines(one.out);
    ASSERT_EQ(lines.size(), 6u + 300u + 1u) << one.out;
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 6),
        (std::vector<std::string>{
            t + "/a/BAD.ARC: damaged, 2 members: B.TXT: fails CRC check",
            t + "/a/CONTENT: ok, 1 member",
            t + "/a/GOOD.ARC: ok, 2 members",
            t + "/a/NOTARC.PAK: not an ARC archive",
            t + "/a/b/CUT.ARK: damaged, 2 members: B.TXT: the archive ends inside this member",
            t + "/a/b/SFX.EXE: ok, 1 member, at offset 1000",
        }));
    EXPECT_EQ(lines[6], t + "/many/M000.ARC: damaged, 2 members: F.TXT: fails CRC check");
    EXPECT_EQ(lines[7], t + "/many/M001.ARC: ok, 2 members");
    EXPECT_EQ(lines[305], t + "/many/M299.ARC: ok, 2 members");
    // 300 / 7 rounded up: 43 damaged among the many.
    EXPECT_EQ(lines.back(), "306 archives: 260 ok, 45 damaged, 1 not ARC; 608 members");
    // The same in JSON, one object a line and the summary last, also the same for -j 1 and 8.
    const Ran j1 = Exec({ZK_PKXARC, "--check", "--json", "-j", "1", t});
    const Ran j8 = Exec({ZK_PKXARC, "--check", "--json", "--jobs=8", t});
    EXPECT_EQ(j8.out, j1.out);
    const std::vector<std::string> jl = Lines(j1.out);
    ASSERT_EQ(jl.size(), lines.size());
    for (size_t i = 0; i + 1 < jl.size(); ++i) {
        const json j = json::parse(jl[i]);
        EXPECT_EQ(lines[i].substr(0, lines[i].find(": ")), j["archive"]);
    }
    EXPECT_EQ(json::parse(jl.back()),
              json::parse(R"({"summary":{"archives":306,"ok":260,"damaged":45,"not_arc":1,
                              "unreadable":0,"members":608}})"));
    // Only good archives: status 0. A named file that is no archive is reported all the same.
    EXPECT_EQ(
        Exec({ZK_PKXARC, "--check", (tree / "a/GOOD.ARC").string(), (tree / "a/b").string()}).code,
        1);
    const Ran good =
        Exec({ZK_PKXARC, "--check", (tree / "a/GOOD.ARC").string(), (tree / "a/CONTENT").string()});
    EXPECT_EQ(good.code, 0) << good.out;
    EXPECT_EQ(Lines(good.out).back(), "2 archives: 2 ok, 0 damaged, 0 not ARC; 3 members");
    // A link named on the command line is followed (the links inside the tree are not).
    const Ran linked = Exec({ZK_PKXARC, "--check", (tree / "link").string()});
    EXPECT_EQ(linked.err, "");
    EXPECT_EQ(Lines(linked.out).back(), "6 archives: 3 ok, 2 damaged, 1 not ARC; 8 members");
    const Ran named = Exec({ZK_PKXARC, "--check", (tree / "a/README.TXT").string()});
    EXPECT_EQ(named.code, 1);
    EXPECT_EQ(Lines(named.out).front(), (tree / "a/README.TXT").string() + ": not an ARC archive");
}

// A named pipe is not a file: named, it is reported at once without waiting for a writer; met
// in a directory, it is passed over. (The run is timed out so that a wait for a writer, which
// would last for ever, fails the test; the limit is far beyond what a run takes on a busy
// machine in the sanitizer build, a fraction of a second, so that only such a wait reaches it.)
TEST_F(CheckTree, NamedPipeIsReportedWithoutWaitingForAWriter) {
    const fs::path pipes = dir / "pipes";
    fs::create_directories(pipes);
    ASSERT_EQ(mkfifo((pipes / "WAIT.ARC").c_str(), 0600), 0);
    WriteFile(pipes / "GOOD.ARC", Stored("A.TXT", "alpha") + EndMarker());
    const std::string fifo = (pipes / "WAIT.ARC").string();
    struct Case {
        std::string path;
        std::string firstLine;
        std::string summary;
    };
    const Case cases[] = {
        {fifo, fifo + ": not a file",
         "1 archive: 0 ok, 0 damaged, 0 not ARC, 1 unreadable; 0 members"},
        {pipes.string(), (pipes / "GOOD.ARC").string() + ": ok, 1 member",
         "1 archive: 1 ok, 0 damaged, 0 not ARC; 1 member"},
    };
    for (const Case& c : cases) {
        const Ran r = Exec({"/usr/bin/timeout", "300", ZK_PKXARC, "--check", "-j", "2", c.path});
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 2u) << c.path << ": " << r.out << r.err;
        EXPECT_EQ(lines.front(), c.firstLine);
        EXPECT_EQ(lines.back(), c.summary);
        EXPECT_EQ(r.code, c.path == fifo ? 1 : 0) << c.path;
    }
}

// --summary adds up the JSON lines of split runs to the summary of one run over everything:
// from files and from standard input, a run's summary line standing for its archive lines.
TEST_F(CheckTree, SummaryOfSplitRunsIsThatOfOneRun) {
    const Ran whole = Exec({ZK_PKXARC, "--check", "--json", tree.string()});
    const Ran partA = Exec({ZK_PKXARC, "--check", "--json", (tree / "a").string()});
    const Ran partM = Exec({ZK_PKXARC, "--check", "--json", (tree / "many").string()});
    const std::string parts = (dir / "parts.jsonl").string();
    WriteFile(parts, partA.out);
    WriteFile(dir / "more.jsonl", partM.out);
    const std::string want = Lines(whole.out).back();
    const Ran files =
        Exec({ZK_PKXARC, "--summary", "--json", parts, (dir / "more.jsonl").string()});
    EXPECT_EQ(files.code, 0) << files.err;
    EXPECT_EQ(files.out, want + "\n");
    const Ran input = Exec({ZK_PKXARC, "--summary"}, partM.out + partA.out);
    EXPECT_EQ(input.out, "306 archives: 260 ok, 45 damaged, 1 not ARC; 608 members\n");
    // Lines of runs without a summary (-t --json) are counted one by one; a line that is no
    // line of a run is said, and the rest still counted.
    const std::string single =
        Exec({ZK_PKXARC, "-t", "--json", (tree / "a/GOOD.ARC").string()}).out;
    const Ran mixed = Exec({ZK_PKXARC, "--summary"}, partA.out + single + "not json\n");
    EXPECT_EQ(mixed.code, 1);
    EXPECT_NE(mixed.err.find("standard input, line 9: not a JSON object"), std::string::npos)
        << mixed.err;
    EXPECT_EQ(mixed.out, "7 archives: 4 ok, 2 damaged, 1 not ARC; 10 members\n");
}

// The recipe for many machines: GNU parallel hands the files out over its remote transport
// (here a stand-in for ssh that runs the command on this machine), and --summary of the parts
// equals the summary of one local run.
TEST_F(CheckTree, GnuParallelRecipeAddsUpToOneLocalRun) {
    // Unrelated files named on a command line would count as "not arc", so the list of files
    // is that of the archives: the files of the tree without README.TXT and data.bin.
    fs::remove(tree / "a/README.TXT");
    fs::remove(tree / "a/data.bin");
    const std::string standIn = (dir / "ssh").string();
    WriteFile(standIn,
              "#!/bin/sh\n"
              "# ssh [options] host [--] command: runs the command here, with SHELL set\n"
              "# as sshd sets it (parallel's worker runs the job with $SHELL)\n"
              "SHELL=/bin/sh; export SHELL\n"
              "while [ $# -gt 0 ]; do case \"$1\" in -*) shift;; *) break;; esac; done\n"
              "shift\n"
              "[ \"$1\" = -- ] && shift\n"
              "exec sh -c \"$*\"\n");
    fs::permissions(standIn, fs::perms::owner_all);
    const std::string parts = (dir / "parts.jsonl").string();
    const Ran recipe = Shell("find " + Quoted(tree.string()) +
                             " -type f | parallel --will-cite -S 2/hostA,2/hostB --ssh " +
                             Quoted(standIn) + " -X " + ZK_PKXARC + " --check --json -j 1 > " +
                             Quoted(parts) + "; " + ZK_PKXARC + " --summary " + Quoted(parts));
    const Ran local = Exec({ZK_PKXARC, "--check", tree.string()});
    EXPECT_EQ(recipe.out, Lines(local.out).back() + "\n") << recipe.err;
    EXPECT_EQ(recipe.out, "306 archives: 260 ok, 45 damaged, 1 not ARC; 608 members\n");
    // The files went out in more than one piece.
    size_t summaries = 0;
    for (const std::string& line : Lines(ReadFile(parts)))
        summaries += line.rfind("{\"summary\"", 0) == 0;
    EXPECT_GT(summaries, 1u);
}

// A member over 64 MiB: -c writes it as it decodes (so a CRC that fails at the end finds its
// bytes out already, and says so); the converters hold it aside and leave a damaged one out.
TEST_F(Pipelines, MembersOver64MiBStreamFromCAndStayOutOfConvertersWhenDamaged) {
    constexpr uint32_t kSize = (64u << 20) + 1;  // zeros: their CRC is 0
    for (const uint16_t crc : {0, 1}) {
        SCOPED_TRACE(crc);
        const std::string path = (dir / "arcs" / ("BIG" + std::to_string(crc) + ".ARC")).string();
        WriteFile(path, test::ArcHeader({.name = "ZEROS.BIN",
                                         .stored = kSize,
                                         .length = kSize,
                                         .crc = crc,
                                         .date = kDate}));
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(test::ArcHeader({}).size() + kSize)),
                  0);
        const Ran cat = Shell(std::string(ZK_PKXARC) + " -c " + Quoted(path) + " | wc -c");
        EXPECT_EQ(cat.out, std::to_string(kSize) + "\n");
        const Ran tar = Shell(std::string(ZK_PKXARC) + " --tar " + Quoted(path) + " | tar -tv");
        if (crc == 0) {
            EXPECT_EQ(cat.err, "");
            EXPECT_NE(tar.out.find(std::to_string(kSize) + " "), std::string::npos) << tar.out;
            EXPECT_NE(tar.out.find("ZEROS.BIN"), std::string::npos) << tar.out;
        } else {
            EXPECT_NE(cat.err.find("ZEROS.BIN: fails CRC check; the bytes written are not the "
                                   "member's"),
                      std::string::npos)
                << cat.err;
            EXPECT_NE(tar.err.find("ZEROS.BIN: fails CRC check; left out"), std::string::npos)
                << tar.err;
            EXPECT_EQ(tar.out.find("ZEROS.BIN"), std::string::npos) << tar.out;
        }
    }
}

// A reader that stops early ends pkxarc quietly, as it ends cat: no message, and the
// status of a process ended by SIGPIPE.
TEST_F(Pipelines, AReaderThatStopsEarlyEndsTheRunQuietly) {
    const std::string real = Real();
    for (const char* option : {"-c", "--tar", "--zip"}) {
        SCOPED_TRACE(option);
        const Ran r = Exec({"/bin/bash", "-c",
                            "set -o pipefail; " + std::string(ZK_PKXARC) + " " + option + " " +
                                Quoted(real) + " | head -c 100 | wc -c"});
        EXPECT_EQ(r.out, "100\n");
        EXPECT_EQ(r.code, 128 + SIGPIPE);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace zk::arctest
