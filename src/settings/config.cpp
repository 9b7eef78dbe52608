// Configuration: where the archive processor lives and which one runs, the destination
// path and the eight colours, from ZLK.CNF or from the built-in defaults.
#include "settings/config.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/io.h"
#include "screen/console.h"

namespace zk {
namespace {

// The colour roles: the Config member each sets, the configuration line that gives it, and its
// colour when no file gives one.
struct ColorRole {
    uint8_t ConfigState::*color;
    int line;
    uint8_t byDefault;
};

constexpr ColorRole kColorRoles[] = {
    {&ConfigState::LabelColor, 4, 0x07},   {&ConfigState::ListColor, 5, 0x07},
    {&ConfigState::NormalColor, 6, 0x07},  {&ConfigState::BarColor, 7, 0x70},
    {&ConfigState::HeadingColor, 8, 0x70}, {&ConfigState::FrameColor, 9, 0x07},
    {&ConfigState::BoxColor, 10, 0x07},    {&ConfigState::PromptColor, 11, 0x70},
};

constexpr int kLastDataLine = 11;
static_assert(kColorRoles[std::size(kColorRoles) - 1].line <= kLastDataLine);

// The colour lines that the file does not hold keep their defaults.
void SetDefaultColors() {
    for (const ColorRole& role : kColorRoles) Config.*role.color = role.byDefault;
}

// The colour role of a configuration line, null for the other lines.
const ColorRole* ColorOfLine(int line) {
    for (const ColorRole& role : kColorRoles)
        if (role.line == line) return &role;
    return nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A path found relative to the current directory, made absolute so that it keeps naming the
// same file whatever directory the shell is in later, and so that running it never goes
// through a PATH search.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd = platform::CurrentDir();
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

// Finds the processor named name (PKXARC or ARCE) under Config.ProcessorDir, or, when that is
// empty, in the current directory, beside the shell's own program, and then in each directory
// of PATH, as an installed command is found. On success Config.ProcessorPath is the absolute
// path found; on failure it holds the searched name with ".???" (under the directory when
// there is one) and the report follows. name is a copy: FindProcessor changes
// Config.ProcessorPath, which the caller may have passed.
void LocateProcessor(std::string name) {
    Config.ProcessorPlaces.clear();
    Config.ProcessorPath = name;
    if (!Config.ProcessorDir.empty()) {
        if (FindProcessor(Config.ProcessorDir + name)) {
            Config.ProcessorPath = Absolute(Config.ProcessorDir + Config.ProcessorPath);
            return;
        }
        ReportMissingProcessor();
    }
    std::vector<std::string> places = {platform::CurrentDir()};
    if (std::string programDir = platform::ProgramDir(); !programDir.empty())
        places.push_back(programDir);
    for (std::string& dir : platform::PathDirs()) places.push_back(Absolute(dir));
    for (std::string& dir : places) {
        if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        bool seen = false;
        for (const std::string& p : Config.ProcessorPlaces) seen = seen || p == dir;
        if (seen) continue;
        Config.ProcessorPlaces.push_back(dir);
        Config.ProcessorPath = name;
        std::string prefix = dir == "/" ? dir : dir + "/";
        if (FindProcessor(prefix + name)) {
            Config.ProcessorPath = prefix + Config.ProcessorPath;
            return;
        }
    }
    // The report's path line names the place the user is expected to put it: the current
    // directory; the lines after it list every place looked at.
    Config.ProcessorPath = name + ".???";
    ReportMissingProcessor();
}

}  // namespace

std::string ConfigPathFromEnvironment(const char* const* env) {
    std::string path;
    if (!env) return path;
    for (; *env; ++env) {
        std::string_view s(*env);
        if (s.substr(0, 3) != "ZLK") continue;
        // The fourth character (normally "=") is skipped whatever it is; the last match wins.
        path = UpperCase(s.size() > 4 ? s.substr(4) : std::string_view{});
    }
    return path;
}

void FindConfigFile() {
    Config.ConfigPath = ConfigPathFromEnvironment(platform::Environment());
    if (!Config.ConfigPath.empty()) return;
    // The exact spelling is tried before the directory is listed for another one.
    if (platform::EntryExists("ZLK.CNF")) Config.ConfigPath = "ZLK.CNF";
}

uint8_t ParseColor(std::string_view v) {
    size_t i = 0;
    while (i < v.size() && v[i] == ' ') ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    int base = 10;
    if (i < v.size() && v[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == v.size()) return 0;
    // Kept modulo 256 as it is read, so a long run of digits cannot overflow.
    unsigned value = 0;
    for (; i < v.size(); ++i) {
        int d = base == 16 ? HexDigit(v[i]) : (v[i] >= '0' && v[i] <= '9' ? v[i] - '0' : -1);
        if (d < 0) return 0;
        value = (value * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xFFu;
    }
    if (negative) value = (256u - value) & 0xFFu;
    return static_cast<uint8_t>(value);
}

void ApplyConfigText(std::string_view text) {
    // A Ctrl-Z ends a DOS text file.
    if (size_t eof = text.find('\x1a'); eof != std::string_view::npos) text = text.substr(0, eof);
    Config.ProcessorDir.clear();
    Dest.DestPath = Browse.StartDir;
    SetDefaultColors();
    std::string choice;
    int dataLine = 0;
    size_t pos = 0;
    while (pos < text.size() && dataLine < kLastDataLine) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == ';') continue;
        std::string_view value = line.substr(0, line.find(' '));
        switch (++dataLine) {
            case 1: Config.ProcessorDir = UpperCase(value); break;
            case 2: choice = std::string(value); break;
            case 3: Dest.DestPath = std::string(value); break;
            default:
                if (const ColorRole* role = ColorOfLine(dataLine))
                    Config.*role->color = ParseColor(value);
                break;
        }
    }
    // A directory is completed with its separator, so the program name can follow it.
    if (!Config.ProcessorDir.empty() && Config.ProcessorDir.back() != '/')
        Config.ProcessorDir += '/';
    Config.ProcessorPath = choice == "1" ? "ARCE" : "PKXARC";
}

void ReadConfig(std::string_view path) {
    std::string text;
    if (!platform::ReadSmallFile(platform::ResolvePath(path), text))
        Abort("The config file: " + std::string(path) + " was not found...");
    ApplyConfigText(text);
    LocateProcessor(Config.ProcessorPath);
}

void SetDefaults() {
    Config.ProcessorDir.clear();
    LocateProcessor("PKXARC");
    Dest.DestPath = Browse.StartDir;
    SetDefaultColors();
}

bool FindProcessor(std::string_view p) {
    static constexpr const char* kExts[] = {".EXE", ".COM", ""};
    std::vector<std::string> paths;
    for (const char* ext : kExts) paths.push_back(std::string(p) + ext);
    if (int i = platform::FirstExecutableFile(paths); i >= 0) {
        Config.ProcessorPath += kExts[i];
        return true;
    }
    Config.ProcessorPath = std::string(p) + ".???";
    return false;
}

void ReportMissingProcessor() {
    if (Config.ProcessorDir.empty()) {
        const std::string& start = Browse.StartDir;
        std::string prefix = start;
        if (!prefix.empty() && prefix != "/") prefix += '/';
        Config.ProcessorPath = prefix + Config.ProcessorPath;
    }
    ConWriteLn("Error - There has been a problem trying to find the Archive Extracting");
    ConWriteLn("        program.  Edit lines 1 and 2 of ZLK.CNF.  If no configuration");
    ConWriteLn("        was specified with either SET ZLK=drive\\dir\\ZLK.CNF or in the");
    ConWriteLn("        command line such as ZLK drive\\dir\\ZLK.CNF -OR- line 2 of the");
    ConWriteLn("        ZLK.CNF was not a 1 or a 2, then the program will expect to find");
    ConWriteLn("        PKXARC on the current logged drive\\directory.");
    ConWriteLn();
    ConWrite("Current Drive\\Dir\\Name of the Arc Processor = ");
    ConWrite(platform::Utf8ToCp437Safe(Config.ProcessorPath));
    ConWrite("\r\n");
    ConWriteLn();
    if (!Config.ProcessorPlaces.empty()) {
        std::string name = platform::BaseName(Config.ProcessorPath);
        name = name.substr(0, name.find('.'));
        std::string file = name;
        for (char& c : file) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        ConWriteLn("Looked for " + name + " (file " + file +
                   ", any case) in these directories, in order:");
        for (const std::string& dir : Config.ProcessorPlaces)
            ConWriteLn("        " + platform::Utf8ToCp437Safe(dir));
        ConWriteLn();
    }
    EndProgram(1);
}

std::string ProcessorHostPath() { return platform::ResolvePath(Config.ProcessorPath); }

}  // namespace zk
