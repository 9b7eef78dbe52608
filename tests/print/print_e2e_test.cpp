// Printing the catalog titles on the real program, with LPT1 naming a file: the bytes that
// reach the printer, the choice and error boxes, the printer-ready box, a key while printing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "harness.h"
#include "shell_fixture.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

const std::string kHeading = " File            Length   Method      Size  Ratio    Date  ";
const std::string kUnderline = " ----            ------   ------      ----  -----    ----";

class PrintE2E : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        printer = dir / "printer.out";
    }

    // Opens an archive of n numbered members with LPT1 set to where.
    harness::Options Start(int n, const fs::path& where) {
        WriteFile(dir / "CAT.ARC", ArcBytes(NumberedMembers(n)));
        harness::Options o = Run({"cat"});
        o.unset = {"ZLK"};
        o.env["LPT1"] = where.string();
        return o;
    }

    // The catalog line of numbered member i, as the reader builds it.
    static std::string CatalogLineOf(int i) {
        const Member m = NumberedMembers(i).back();
        uint8_t name13[13] = {};
        for (size_t k = 0; k < m.name.size(); ++k) name13[k] = static_cast<uint8_t>(m.name[k]);
        const uint32_t len = static_cast<uint32_t>(m.data.size());
        return BuildCatalogLine(name13, len, 2, len, kMemberDate);
    }

    // What the printer receives for the printed lines, tagged ones starred.
    static std::string Expected(const std::vector<int>& printed, const std::set<int>& tagged) {
        const std::string crlf = "\r\n";
        std::string out = kHeading + crlf + kUnderline + crlf;
        int counter = 1;
        for (int i : printed) {
            std::string line = CatalogLineOf(i);
            if (tagged.count(i)) line[0] = '*';
            out += line + crlf;
            if (++counter % 60 == 0) out += "\f" + kHeading + crlf + kUnderline + crlf;
        }
        return out + "\f";
    }

    static void WaitForCatalog(harness::Term& t) {
        ASSERT_TRUE(t.WaitForText(1, "Length")) << t.Dump();
    }

    // Alt-P and the choice, up to the paper question.
    static void ChoosePrint(harness::Term& t, const std::string& choice) {
        t.SendKey("Alt-P");
        ASSERT_TRUE(t.WaitForText(11, "Select type of file titles to send to printer:"))
            << t.Dump();
        t.SendKey(choice);
        ASSERT_TRUE(t.WaitForText(11, "Line up paper and press ENTER, or any other key to abort."))
            << t.Dump();
    }

    bool WaitForPrinter(harness::Term& t, const std::string& bytes) {
        return t.WaitFor([&] { return ReadFile(printer) == bytes; }, 8000);
    }

    fs::path printer;
};

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

TEST_F(PrintE2E, PrintedBytesWithHeadingsAndPageBreaks) {
    struct Case {
        const char* what;
        int members;
        std::vector<std::string> tagKeys;  // keys that tag before printing
        std::string choice;
        std::set<int> tagged;
        std::vector<int> printed;
    };
    const std::vector<Case> cases = {
        {"no members, all", 0, {}, "A", {}, {}},
        {"59 lines, all", 59, {}, "a", {}, Range(1, 59)},
        {"60 lines, all, one tagged", 60, {"T"}, "A", {1}, Range(1, 60)},
        {"60 tagged of 61",
         61,
         {"Alt-T", "Home", "U"},
         "t",
         [] {
             std::set<int> s;
             for (int i = 2; i <= 61; ++i) s.insert(i);
             return s;
         }(),
         Range(2, 61)},
        {"119 untagged of 120", 120, {"T"}, "u", {1}, Range(2, 120)},
        {"120 tagged",
         120,
         {"Alt-T"},
         "T",
         [] {
             std::set<int> s;
             for (int i = 1; i <= 120; ++i) s.insert(i);
             return s;
         }(),
         Range(1, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(printer);
        harness::Term t(Start(c.members, printer));
        WaitForCatalog(t);
        const std::string tagCount = std::to_string(c.tagged.size());
        for (const std::string& key : c.tagKeys) t.SendKey(key);
        ASSERT_TRUE(t.WaitFor([&] {
            const int width = static_cast<int>(tagCount.size());
            return t.TextAt(10, 79 - width, width) == tagCount;
        })) << t.Dump();
        const std::string before = t.RowText(11);
        ChoosePrint(t, c.choice);
        t.SendKey("Enter");
        const std::string expected = Expected(c.printed, c.tagged);
        EXPECT_TRUE(WaitForPrinter(t, expected));
        EXPECT_EQ(ReadFile(printer), expected);
        // The screen is as it was before Alt-P.
        EXPECT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; })) << t.Dump();
    }
}

TEST_F(PrintE2E, ChoiceKeysAndTheErrorBoxes) {
    harness::Term t(Start(5, printer));
    WaitForCatalog(t);
    const std::string before = t.RowText(11);

    // Esc at the choice; other keys, an extended one whose code is the letter A among them,
    // are ignored.
    t.SendKey("Alt-P");
    ASSERT_TRUE(t.WaitForText(11, "Select type of file titles to send to printer:")) << t.Dump();
    EXPECT_EQ(t.TextAt(12, 5, 67),
              "T - Tagged files / U - Untagged files / A - All files / ESC - Abort");
    EXPECT_EQ(t.Attr(12, 5), kLabel);
    EXPECT_EQ(t.Attr(12, 7), kNormal);
    EXPECT_EQ(t.Attr(12, 61), kLabel);
    t.SendKey("x");
    t.SendKey("F7");
    t.SendKey("Enter");
    t.PumpFor(200);
    EXPECT_TRUE(t.WaitForText(11, "Select type")) << t.Dump();
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; })) << t.Dump();

    struct Case {
        std::vector<std::string> tagKeys;
        std::string choice;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "t", "Error - No tagged files to print. Press ESC"},
        {{"Alt-T"}, "U", "Error - No untagged files to print. Press ESC"},
    };
    for (const Case& c : cases) {
        for (const std::string& key : c.tagKeys) t.SendKey(key);
        t.SendKey("Alt-P");
        ASSERT_TRUE(t.WaitForText(11, "Select type")) << t.Dump();
        const std::string saved = t.RowText(8);
        t.ClearOutput();
        t.SendKey(c.choice);
        ASSERT_TRUE(t.WaitForText(11, c.message)) << t.Dump();
        EXPECT_NE(t.Output().find('\a'), std::string::npos) << "bell";
        // Only Esc closes the box.
        t.SendKey("Enter");
        t.SendKey("A");
        t.PumpFor(200);
        EXPECT_TRUE(t.WaitForText(11, c.message)) << t.Dump();
        t.SendKey("Esc");
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(11, 5, 20) != c.message.substr(0, 20); }))
            << t.Dump();
        EXPECT_EQ(t.RowText(8), saved);
    }

    // Any key but Enter at the paper question gives up.
    ChoosePrint(t, "A");
    t.SendKey("x");
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(11, 5, 10) != "Line up pa"; })) << t.Dump();
    t.PumpFor(200);
    EXPECT_FALSE(fs::exists(printer) && fs::file_size(printer) > 0);
}

TEST_F(PrintE2E, PrinterNotReadyUntilItCanTakeOutput) {
    const fs::path missing = dir / "spool";
    printer = missing / "printer.out";
    harness::Term t(Start(3, printer));
    WaitForCatalog(t);

    // Esc gives up: nothing printed, screen restored.
    ChoosePrint(t, "A");
    t.ClearOutput();
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(11, "Bring Printer On-line")) << t.Dump();
    EXPECT_NE(t.Output().find('\a'), std::string::npos) << "bell";
    std::string rule;
    for (int i = 0; i < 43; ++i) rule += "═";
    EXPECT_EQ(t.TextAt(10, 16, 47), " ╔" + rule + "╗ ");
    EXPECT_EQ(t.TextAt(13, 16, 47), " ╚" + rule + "╝ ");
    EXPECT_EQ(t.TextAt(11, 16, 47), " ║           Bring Printer On-line           ║ ");
    EXPECT_EQ(t.TextAt(12, 16, 47), " ║         and press any key, or ESC         ║ ");
    // The prompt colour blinks; the frame is drawn without the blink, the texts with it.
    EXPECT_EQ(t.Attr(10, 17), kPrompt & 0x7F);
    EXPECT_EQ(t.Attr(11, 17), kPrompt & 0x7F);
    EXPECT_EQ(t.Attr(11, 29), kPrompt);
    EXPECT_EQ(t.Attr(12, 27), kPrompt);
    EXPECT_FALSE(t.Blink(11, 28));
    EXPECT_TRUE(t.Blink(12, 51));
    // Still not ready: another key, another bell and the box stays.
    t.ClearOutput();
    t.SendKey("x");
    t.PumpFor(300);
    EXPECT_NE(t.Output().find('\a'), std::string::npos) << "bell again";
    EXPECT_TRUE(t.WaitForText(11, "Bring Printer On-line"));
    t.SendKey("Esc");
    ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Bring Printer"); })) << t.Dump();
    EXPECT_FALSE(fs::exists(printer));

    // The printer made ready while the box is up: the next key prints.
    ChoosePrint(t, "A");
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(11, "Bring Printer On-line")) << t.Dump();
    fs::create_directory(missing);
    t.SendKey("Space");
    const std::string expected = Expected(Range(1, 3), {});
    EXPECT_TRUE(WaitForPrinter(t, expected));
    EXPECT_EQ(ReadFile(printer), expected);
}

// With LPT1 unset or empty the job goes to the lp command found on PATH, here a stand-in
// that keeps what it is given and the only lp on the test's PATH; with no lp there the
// printer is not ready.
TEST_F(PrintE2E, WithoutLpt1TheJobGoesToLpOnThePath) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    WriteFile(bin / "lp", "#!/bin/sh\nPATH=/usr/bin:/bin\necho $# > '" +
                              (dir / "lp.args").string() + "'\ncat > '" + printer.string() + "'\n");
    fs::permissions(bin / "lp", fs::perms::owner_all);
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "LPT1 empty" : "LPT1 unset");
        fs::remove(printer);
        harness::Options o = Start(3, printer);
        o.env.erase("LPT1");
        if (empty)
            o.env["LPT1"] = "";
        else
            o.unset.push_back("LPT1");
        o.env["PATH"] = bin.string();
        harness::Term t(o);
        WaitForCatalog(t);
        const std::string before = t.RowText(11);
        ChoosePrint(t, "A");
        t.SendKey("Enter");
        const std::string expected = Expected(Range(1, 3), {});
        EXPECT_TRUE(WaitForPrinter(t, expected)) << t.Dump();
        EXPECT_EQ(ReadFile(printer), expected);
        EXPECT_EQ(ReadFile(dir / "lp.args"), "0\n");  // lp with no arguments
        EXPECT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; })) << t.Dump();
    }
    // No lp on PATH: the printer is not ready, and nothing was run.
    fs::remove(bin / "lp");
    fs::remove(printer);
    harness::Options o = Start(3, printer);
    o.env.erase("LPT1");
    o.unset.push_back("LPT1");
    o.env["PATH"] = bin.string();
    harness::Term t(o);
    WaitForCatalog(t);
    ChoosePrint(t, "A");
    t.SendKey("Enter");
    EXPECT_TRUE(t.WaitForText(11, "Bring Printer On-line")) << t.Dump();
    EXPECT_FALSE(fs::exists(printer));
}

TEST_F(PrintE2E, TheBoxShowsTheLastRecordWhileTheJobIsDelivered) {
    // The print command takes the job, then holds on until the test lets it end: meanwhile
    // the box must show the number of the last line printed.
    const fs::path go = dir / "go";
    harness::Options o = Start(5, printer);
    o.env["LPT1"] = "|cat > '" + printer.string() + "'; while [ ! -e '" + go.string() +
                    "' ]; do sleep 0.02; done";
    harness::Term t(o);
    WaitForCatalog(t);
    const std::string before = t.RowText(11);
    ChoosePrint(t, "A");
    t.SendKey("Enter");
    EXPECT_TRUE(t.WaitForText(11, "Printing...Press any key to abort")) << t.Dump();
    EXPECT_TRUE(t.WaitFor([&] { return t.TextAt(12, 5, 20) == "Printing record:   5"; }))
        << t.Dump();
    EXPECT_EQ(t.Attr(12, 5), kLabel);
    EXPECT_EQ(t.Attr(12, 24), kNormal);
    WriteFile(go, "");
    EXPECT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; })) << t.Dump();
    EXPECT_EQ(ReadFile(printer), Expected(Range(1, 5), {}));
}

TEST_F(PrintE2E, AKeyWhilePrintingStopsItAndGoesOnToTheCommandLoop) {
    harness::Term t(Start(30, printer));
    WaitForCatalog(t);
    ChoosePrint(t, "A");
    // Enter starts the printing with the next key already waiting: T, which the command
    // loop then carries out on line 1.
    t.SendBytes("\rT");
    ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(10, 72, 7) == "      1"; })) << t.Dump();
    EXPECT_EQ(t.TextAt(8, 72, 7), "      2");
    t.PumpFor(200);
    EXPECT_EQ(ReadFile(printer), kHeading + "\r\n" + kUnderline + "\r\n");
}

TEST_F(PrintE2E, TheRecordCountKeepsUpWithASlowPrinter) {
    // A printer that takes the job slowly through a small buffer: the shell writes a burst of
    // lines, then waits for room. The box must not show a record that the printer has long
    // had while the shell waits (it showed the first line of each burst).
    const fs::path fifo = dir / "slow-printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The small buffer is in place before the shell can write anything.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(fcntl(fd, F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK), 0);
    std::atomic<int> linesTaken{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buf[61];
        while (!stop) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n == 0 && linesTaken == 0) {  // no writer yet
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) linesTaken += buf[i] == '\n';
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& reader;
        int fd;
        ~Join() {
            stop = true;
            reader.join();
            close(fd);
        }
    } join{stop, reader, fd};
    harness::Term t(Start(400, fifo));
    WaitForCatalog(t);
    ChoosePrint(t, "A");
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(11, "Printing...Press any key to abort")) << t.Dump();
    int samples = 0, worst = 0;
    for (int i = 0; i < 1000 && linesTaken < 390; ++i) {
        // Lines the printer has taken, less the headings between pages: at least that many
        // catalog lines went out, so the box shows at least as much.
        const int taken = linesTaken - 2 * (1 + linesTaken / 62);
        t.PumpFor(15);
        if (t.TextAt(12, 5, 16) != "Printing record:") continue;
        const int shown = std::atoi(t.TextAt(12, 21, 4).c_str());
        ++samples;
        worst = std::max(worst, taken - shown);
    }
    EXPECT_GT(samples, 20);
    // A few lines may go out between two flushes while the shell writes a burst (on a busy
    // machine it can be held up in the middle of one); a whole buffer's worth is the fault.
    EXPECT_LE(worst, 12) << "the box fell behind the printer by " << worst << " lines";
}

// Esc and Ctrl-C only stop the printing: neither goes on to be the Alt prefix or the exit.
TEST_F(PrintE2E, EscOrCtrlCWhilePrintingOnlyStopsIt) {
    for (const char* key : {"Esc", "Ctrl-C"}) {
        SCOPED_TRACE(key);
        fs::remove(printer);
        harness::Options o = Start(30, printer);
        o.kitty = true;  // Esc as a key of its own at once, with no wait for a sequence
        harness::Term t(o);
        WaitForCatalog(t);
        ChoosePrint(t, "A");
        t.SendBytes(t.EncodeKey("Enter") + t.EncodeKey(key));
        ASSERT_TRUE(t.WaitFor([&] { return !t.ScreenContains("Line up paper"); })) << t.Dump();
        t.PumpFor(200);
        EXPECT_FALSE(t.OutputEnded()) << t.Dump();
        EXPECT_EQ(t.TextAt(22, 2, 9), "Commands:") << t.Dump();
        t.SendKey("T");
        ASSERT_TRUE(t.WaitFor([&] { return t.TextAt(10, 72, 7) == "      1"; })) << t.Dump();
        EXPECT_EQ(ReadFile(printer), kHeading + "\r\n" + kUnderline + "\r\n");
    }
}

// A printer command that does not end never holds the shell: once the job is written, the
// command's input is closed, and after a short wait the shell goes on while the command
// finishes on its own. The command writes its process id, so that the test can end it.
TEST_F(PrintE2E, APrinterCommandThatNeverEndsCannotHoldTheShell) {
    const fs::path pidFile = dir / "command.pid";
    harness::Options o = Start(30, printer);
    o.env["LPT1"] = "|echo $$ > '" + pidFile.string() + "'; exec sleep 60";
    harness::Term t(o);
    WaitForCatalog(t);
    const std::string before = t.RowText(11);
    ChoosePrint(t, "A");
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(11, "Printing...Press any key to abort")) << t.Dump();
    ASSERT_TRUE(
        t.WaitFor([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }, 10000));
    const pid_t command = static_cast<pid_t>(std::stol(ReadFile(pidFile)));
    // Back after the wait of about two seconds, well before the command ends.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; }, 20000)) << t.Dump();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(kill(command, 0), 0) << "the command is left to finish on its own";
    // The shell takes keys again.
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(10000), 0) << t.Dump();
    kill(command, SIGKILL);
}

// A printer that takes nothing more (here a FIFO whose 4 KiB buffer is never read) leaves the
// keys working: the printing waits on a record before the last, and Esc stops it.
TEST_F(PrintE2E, APrinterThatTakesNothingCanStillBeStopped) {
    const fs::path fifo = dir / "stuck-printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(fcntl(fd, F_SETPIPE_SZ, 4096), 0);
    harness::Options o = Start(400, fifo);
    o.kitty = true;  // Esc as a key of its own at once
    harness::Term t(o);
    WaitForCatalog(t);
    const std::string before = t.RowText(11);
    ChoosePrint(t, "A");
    t.SendKey("Enter");
    ASSERT_TRUE(t.WaitForText(12, "Printing record:")) << t.Dump();
    t.PumpFor(300);
    EXPECT_TRUE(t.ScreenContains("Printing...Press any key to abort")) << t.Dump();
    const int shown = std::atoi(t.TextAt(12, 21, 4).c_str());
    EXPECT_LT(shown, 400) << t.Dump();
    t.SendKey("Esc");
    EXPECT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; }, 10000)) << t.Dump();
    t.SendKey("Alt-X");
    EXPECT_EQ(t.WaitExit(10000), 0) << t.Dump();
    close(fd);
}

// A command that ends with a failure is reported, not taken for a printed job; what it was
// sent, it got.
TEST_F(PrintE2E, APrinterCommandThatFailsIsReported) {
    for (const std::string& command :
         {std::string("false"), "cat > '" + printer.string() + "'; exit 3"}) {
        SCOPED_TRACE(command);
        fs::remove(printer);
        harness::Options o = Start(5, printer);
        o.env["LPT1"] = "|" + command;
        harness::Term t(o);
        WaitForCatalog(t);
        const std::string before = t.RowText(11);
        ChoosePrint(t, "A");
        t.SendKey("Enter");
        ASSERT_TRUE(t.WaitForText(11, "Error - the printer command failed. Press ESC")) << t.Dump();
        if (command != "false") {
            EXPECT_EQ(ReadFile(printer), Expected(Range(1, 5), {}));
        }
        t.SendKey("x");  // only Esc leaves the box
        t.PumpFor(200);
        EXPECT_TRUE(t.ScreenContains("Error - the printer command failed. Press ESC")) << t.Dump();
        t.SendKey("Esc");
        EXPECT_TRUE(t.WaitFor([&] { return t.RowText(11) == before; })) << t.Dump();
    }
}

}  // namespace
}  // namespace zk::test
