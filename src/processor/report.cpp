// Archive reports as JSON Lines and as text, and the summary of many of them.
#include "processor/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/cp437.h"

namespace zk::processor {

namespace {

// Keys come out in the order given here, the order the man page lists them in.
using json = nlohmann::ordered_json;

std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// The objects are filled key by key. An initializer list makes every key and value a
// two-element array first and copies them out of it: that was 30% of the instructions of a
// --check --json run over archives of 20 members.
json MemberJson(const MemberReport& m) {
    json j = json::object();
    j["name"] = m.name;
    j["path"] = m.path;
    j["length"] = m.length;
    j["stored"] = m.stored;
    j["method"] = m.method;
    j["method_name"] = m.methodName;
    j["date"] = m.date.empty() ? json(nullptr) : json(m.date);
    j["crc"] = Hex4(m.crc);
    j["status"] = m.status;
    if (!m.message.empty()) j["message"] = m.message;
    return j;
}

// Lines out of the reader's hands are never stopped by a byte: invalid UTF-8 becomes U+FFFD.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// 31420 -> "31,420".
std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Counted(uint64_t n, const char* one, const char* many) {
    return Grouped(n) + " " + (n == 1 ? one : many);
}

// Reads a count that must be a whole number; false when it is missing or something else.
bool Count(const json& obj, const char* key, uint64_t& out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return false;
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0))
        return false;
    out = it->get<uint64_t>();
    return true;
}

}  // namespace

bool MemberFailed(const MemberReport& m) {
    return m.status != "ok" && m.status != "written" && m.status != "kept";
}

std::string ReportJsonLine(const ArchiveReport& r) {
    json members = json::array();
    for (const MemberReport& m : r.members) members.push_back(MemberJson(m));
    json damage = json::array();
    for (const DamageReport& d : r.damage) {
        json one = json::object();
        one["offset"] = d.offset;
        one["bytes"] = d.bytes;
        damage.push_back(std::move(one));
    }
    json j = json::object();
    j["archive"] = r.archive;
    j["kind"] = r.kind;
    j["offset"] = r.offset;
    j["ok"] = r.ok;
    j["members"] = std::move(members);
    j["damage"] = std::move(damage);
    if (!r.message.empty()) j["message"] = r.message;
    return Dump(j);
}

std::string ReportTextLine(const ArchiveReport& r) {
    const std::string path = platform::HostTextGlyphs(r.archive);
    if (r.kind == kKindUnreadable || r.kind == kKindNotArc) return path + ": " + r.message;
    std::string line = path + ": " + (r.ok ? "ok" : "damaged") + ", " +
                       Counted(r.members.size(), "member", "members");
    if (r.kind == kKindStub) line += ", at offset " + std::to_string(r.offset);
    if (r.ok) return line;
    // The first problem is named; the others are counted.
    std::string first;
    size_t more = 0;
    for (const MemberReport& m : r.members) {
        if (!MemberFailed(m)) continue;
        if (first.empty())
            first = m.path + ": " + (m.message.empty() ? m.status : m.message);
        else
            ++more;
    }
    for (const DamageReport& d : r.damage) {
        if (first.empty())
            first = "damaged: " + std::to_string(d.bytes) + " bytes skipped at offset " +
                    std::to_string(d.offset);
        else
            ++more;
    }
    if (!r.message.empty() && r.damage.empty()) {
        if (first.empty())
            first = r.message;
        else
            ++more;
    }
    if (!first.empty()) line += ": " + platform::HostTextGlyphs(first);
    if (more) line += " (and " + std::to_string(more) + " more)";
    return line;
}

void SummaryAdd(CheckSummary& s, const ArchiveReport& r) {
    ++s.archives;
    s.members += r.members.size();
    if (r.kind == kKindUnreadable)
        ++s.unreadable;
    else if (r.kind == kKindNotArc)
        ++s.notArc;
    else if (r.ok)
        ++s.ok;
    else
        ++s.damaged;
}

void SummaryAdd(CheckSummary& s, const CheckSummary& more) {
    s.archives += more.archives;
    s.ok += more.ok;
    s.damaged += more.damaged;
    s.notArc += more.notArc;
    s.unreadable += more.unreadable;
    s.members += more.members;
}

std::string SummaryJsonLine(const CheckSummary& s) {
    const json j = {{"summary",
                     {{"archives", s.archives},
                      {"ok", s.ok},
                      {"damaged", s.damaged},
                      {"not_arc", s.notArc},
                      {"unreadable", s.unreadable},
                      {"members", s.members}}}};
    return Dump(j);
}

std::string SummaryText(const CheckSummary& s) {
    std::string t = Counted(s.archives, "archive", "archives") + ": " + Grouped(s.ok) + " ok, " +
                    Grouped(s.damaged) + " damaged, " + Grouped(s.notArc) + " not ARC";
    if (s.unreadable) t += ", " + Grouped(s.unreadable) + " unreadable";
    return t + "; " + Counted(s.members, "member", "members");
}

bool SummaryReadLine(SummaryReader& r, const std::string& line, std::string& why) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
    const json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "not a JSON object";
        return false;
    }
    if (const auto it = j.find("summary"); it != j.end()) {
        CheckSummary s;
        if (!it->is_object() || !Count(*it, "archives", s.archives) || !Count(*it, "ok", s.ok) ||
            !Count(*it, "damaged", s.damaged) || !Count(*it, "not_arc", s.notArc) ||
            !Count(*it, "members", s.members)) {
            why = "a summary without its counts";
            return false;
        }
        Count(*it, "unreadable", s.unreadable);  // absent in a summary of readable files only
        // The run's own count replaces the lines of it read so far.
        SummaryAdd(r.total, s);
        r.loose = {};
        return true;
    }
    const auto kind = j.find("kind");
    const auto ok = j.find("ok");
    const auto members = j.find("members");
    if (!j.contains("archive") || kind == j.end() || !kind->is_string() || ok == j.end() ||
        !ok->is_boolean() || members == j.end() || !members->is_array()) {
        why = "neither an archive's line nor a summary";
        return false;
    }
    ArchiveReport a;
    a.kind = kind->get<std::string>();
    a.ok = ok->get<bool>();
    a.members.resize(members->size());
    SummaryAdd(r.loose, a);
    return true;
}

CheckSummary SummaryFinish(const SummaryReader& r) {
    CheckSummary s = r.total;
    SummaryAdd(s, r.loose);
    return s;
}

}  // namespace zk::processor
