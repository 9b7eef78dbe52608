// What the archive processor is given: its arguments for one member, for a batch of tagged
// members and for every member, the batch size, and the test that keeps a member name that is
// not a plain file name away from every path. The processor is run with an argument list, not
// through a shell: the archive name and the destination are one argument each, blanks and all,
// and "--" before the archive name keeps a name such as "-P" from being read as an option.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// A member name as the host spells it (UTF-8): the argument passed to the processor and the
// name of the file it writes.
std::string MemberHostName(std::string_view name);

// program [-p] -- ARCHIVE MEMBER DEST
std::vector<std::string> MemberArguments(std::string_view program, std::string_view archive,
                                         std::string_view member, std::string_view dest,
                                         bool toPrinter);
// program -- ARCHIVE MEMBER... DEST
std::vector<std::string> BatchArguments(std::string_view program, std::string_view archive,
                                        const std::vector<std::string>& members,
                                        std::string_view dest);
// program -- ARCHIVE DEST: every member.
std::vector<std::string> AllMembersArguments(std::string_view program, std::string_view archive,
                                             std::string_view dest);

// How many member names go into one run: the room the archive name and destination leave in
// a command line of 120 characters, 14 characters a name, and never fewer than one.
int BatchSize(size_t archiveNameLength, size_t destPathLength);

// The names in order, cut into batches of batchSize (at least one name each).
std::vector<std::vector<std::string>> SplitBatches(const std::vector<std::string>& names,
                                                   int batchSize);

}  // namespace zk
