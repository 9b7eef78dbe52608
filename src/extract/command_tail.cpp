/*
 * Builds the argument lists the extract commands hand to RunProcessor, and divides tagged names
 * among several runs. Tagged names pass through MemberHostName, are cut by SplitBatches to the
 * size BatchSize gives, and BatchArguments then makes one list per batch. No state is kept and no
 * name is checked here: the callers test PathPlain first.
 */
#include "extract/command_tail.h"

#include <algorithm>

#include "core/state.h"
#include "platform/cp437.h"

namespace zk {

std::string MemberHostName(std::string_view name) { return platform::Cp437ToUtf8(name); }

std::vector<std::string> MemberArguments(std::string_view program, std::string_view archive,
                                         std::string_view member, std::string_view dest,
                                         bool toPrinter) {
    std::vector<std::string> args{std::string(program)};
    // The option has to stand before "--", as whatever follows that mark is taken as a name.
    if (toPrinter) args.emplace_back("-p");
    args.emplace_back("--");
    args.emplace_back(archive);
    args.emplace_back(member);
    args.emplace_back(dest);
    return args;
}

std::vector<std::string> BatchArguments(std::string_view program, std::string_view archive,
                                        const std::vector<std::string>& members,
                                        std::string_view dest) {
    std::vector<std::string> args{std::string(program), "--", std::string(archive)};
    // An empty list here would give the same arguments as AllMembersArguments, meaning every
    // member; SplitBatches never makes an empty batch.
    args.insert(args.end(), members.begin(), members.end());
    args.emplace_back(dest);
    return args;
}

std::vector<std::string> AllMembersArguments(std::string_view program, std::string_view archive,
                                             std::string_view dest) {
    return {std::string(program), "--", std::string(archive), std::string(dest)};
}

int BatchSize(size_t archiveNameLength, size_t destPathLength) {
    // Lengths beyond any real command line are held back so the sum cannot overflow.
    const long a = static_cast<long>(std::min<size_t>(archiveNameLength, 1u << 20));
    const long d = static_cast<long>(std::min<size_t>(destPathLength, 1u << 20));
    // A name of 8 and a destination of 20 leave 120 - 36 = 84, so 6 names a run.
    const long room = 120 - (a + 8 + d);
    // Truncated toward zero, as the division of the room by 14 always was; a room too small
    // for one name still runs one name at a time.
    return static_cast<int>(std::max(1L, room / 14));
}

std::vector<std::vector<std::string>> SplitBatches(const std::vector<std::string>& names,
                                                   int batchSize) {
    // A step of 0 would never end the loop. With size 6, 14 names give batches of 6, 6 and 2; no
    // names give no batch.
    const size_t size = static_cast<size_t>(std::max(1, batchSize));
    std::vector<std::vector<std::string>> batches;
    for (size_t i = 0; i < names.size(); i += size)
        batches.emplace_back(names.begin() + static_cast<long>(i),
                             names.begin() + static_cast<long>(std::min(names.size(), i + size)));
    return batches;
}

}  // namespace zk
