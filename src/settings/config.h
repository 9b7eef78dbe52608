// Configuration: finding and reading ZLK.CNF, the defaults, finding the processor.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

// Settles Config.ConfigPath from the environment (ZLK...) or ZLK.CNF in the current directory.
void FindConfigFile();
// Reads the file; ends the program when it cannot be opened or the processor is missing.
void ReadConfig(std::string_view path);
// The built-in defaults; ends the program when the processor is missing.
void SetDefaults();

// Looks for the program path p (without extension) as p.EXE, p.COM, then p itself, names
// matched without regard to case; only an executable regular file counts. On success the
// extension found ("" for the bare name) is appended to Config.ProcessorPath; on failure
// Config.ProcessorPath becomes p + ".???".
bool FindProcessor(std::string_view p);
// Writes the missing-processor report through the console and ends the program (code 1).
[[noreturn]] void ReportMissingProcessor();

// Config.ProcessorPath keeps the processor's name as the configuration gives it (PKXARC or
// ARCE, in capitals, with the extension found), so that the status panel and the print
// choice can tell which processor it is. This is the host file it names, to be executed.
std::string ProcessorHostPath();

// The pieces of the steps above, separately for the tests.
// The config path the environment gives: the last string beginning with ZLK, from its fifth
// character, upper-cased; empty when none matches. env: NULL-terminated NAME=value strings.
std::string ConfigPathFromEnvironment(const char* const* env);
// A colour value: optional "+" or "-", then decimal digits or "$" and hexadecimal digits;
// anything else gives 0. The number is taken modulo 256 (its low byte, two's complement for
// a negative one), as a byte holds it.
uint8_t ParseColor(std::string_view value);
// Applies the text of a configuration file to Config and Dest: data lines 1 to 11, comments,
// CR LF or LF line ends (settings of lines the file lacks keep the defaults), then the processor
// directory's trailing "/" and the processor name ("ARCE" or "PKXARC") in Config.ProcessorPath.
// Does not look for the processor.
void ApplyConfigText(std::string_view text);

}  // namespace zk
