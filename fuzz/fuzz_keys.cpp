// Fuzz target for the key decoder: byte 0 chooses the protocol (kitty or legacy, UTF-8 or a
// single-byte codeset) and where the input is cut in two; the rest is what the terminal sent.
// Checks that the PC key stream is whole (an extended key is 0 and a code), that the mouse
// reports and unmapped characters point at their stand-ins, that cutting the input anywhere
// changes nothing (the replies and the button held neither), and that once the wait has run out
// nothing is left pending but a reply cut off.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace {

using zk::platform::KeyDecoder;

struct Decoded {
    std::string out;
    std::vector<std::pair<size_t, char32_t>> unmapped;
    std::vector<std::pair<size_t, int>> mouse;  // index, kind
    std::vector<zk::platform::Reply> replies;
    bool buttonDown = false;
};

void Take(KeyDecoder& d, Decoded& r) {
    r.unmapped.insert(r.unmapped.end(), d.unmapped.begin(), d.unmapped.end());
    for (const auto& [i, m] : d.mouse) r.mouse.push_back({i, static_cast<int>(m.kind)});
    r.replies.insert(r.replies.end(), d.replies.begin(), d.replies.end());
    d.unmapped.clear();
    d.mouse.clear();
    d.replies.clear();
    r.buttonDown = d.buttonDown;
}

Decoded Run(uint8_t mode, const uint8_t* data, int n, int cut) {
    KeyDecoder d;
    d.kitty = mode & 1;
    if (mode & 2) {
        d.eightBit = true;
        for (int b = 0; b < 128; ++b) d.high[b] = (b % 7) ? 0x100 + b * 3 : 0;  // some unmapped
    }
    Decoded r;
    zk::platform::KeyFeed(d, data, cut, 1000, r.out);
    Take(d, r);
    zk::platform::KeyFeed(d, data + cut, n - cut, 1000, r.out);
    Take(d, r);
    const int wait = zk::platform::KeyNextDeadline(d, 1000);
    if (wait > zk::platform::kEscWaitMs * 100) std::abort();
    zk::platform::KeyTimeout(d, 1000 + (wait < 0 ? 0 : wait) + 1, r.out);
    Take(d, r);
    // Nothing is left but a reply cut off, which waits for its rest with no deadline.
    if (zk::platform::KeyNextDeadline(d, 1000 + wait + 1) >= 0) std::abort();
    if (!d.pending.empty() && !d.pending.starts_with("\x1b[?")) std::abort();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t mode = data[0];
    const int n = static_cast<int>(size - 1);
    const int cut = n ? (mode >> 2) % (n + 1) : 0;
    const Decoded whole = Run(mode, data + 1, n, n);
    const Decoded split = Run(mode, data + 1, n, cut);
    if (whole.out != split.out || whole.unmapped != split.unmapped || whole.mouse != split.mouse ||
        whole.replies != split.replies || whole.buttonDown != split.buttonDown)
        std::abort();
    // Every extended key is whole.
    const std::string& s = whole.out;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == 0 && ++i >= s.size()) std::abort();
    for (const auto& [i, cp] : whole.unmapped)
        if (i >= s.size() || static_cast<uint8_t>(s[i]) != zk::platform::kNoGlyph || cp == 0)
            std::abort();
    for (const auto& [i, kind] : whole.mouse)
        if (i == 0 || i >= s.size() || static_cast<uint8_t>(s[i]) != zk::platform::kMouseCode ||
            s[i - 1] != 0 || kind == 0)
            std::abort();
    return 0;
}
