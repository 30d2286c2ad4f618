// The help text wrapper and the terminal's width.
#include "tools/morphhost/text/wrap.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace morphhost {

namespace {

// Columns a UTF-8 text takes: one a character, two for East Asian wide ones.
int Columns(const std::string &text, std::size_t begin, std::size_t end) {
    int columns = 0;
    for (std::size_t i = begin; i < end;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned long code = c;
        std::size_t length = 1;
        if (c >= 0xF0) length = 4, code = c & 0x07;
        else if (c >= 0xE0) length = 3, code = c & 0x0F;
        else if (c >= 0xC0) length = 2, code = c & 0x1F;
        for (std::size_t k = 1; k < length && i + k < end; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

// Where the text of a line's description starts: after the last run of two
// or more blanks in the line's first half ("  --select SPEC   all, none ...",
// "  round      RozezEredaDaror  round ..."); its leading blanks when it has none.
std::size_t HangingIndent(const std::string &line) {
    const std::size_t lead = line.find_first_not_of(' ');
    if (lead == std::string::npos) return 0;
    std::size_t indent = lead;
    for (std::size_t gap = line.find("  ", lead); gap != std::string::npos; gap = line.find("  ", gap)) {
        const std::size_t text = line.find_first_not_of(' ', gap);
        if (text == std::string::npos || text > 50) break;
        indent = text;
        gap = text;
    }
    return indent;
}

// A command line of an example: breaks at blanks outside single quotes end
// with " \", the next part indented four more; inside quotes (a panel
// script) a line may break after "; ", which a panel script reads as the
// same separator.
void WrapCommand(const std::string &line, int width, std::vector<std::string> &out) {
    const std::size_t lead = line.find_first_not_of(' ');
    const std::string indent(lead + 4, ' ');
    std::string current;
    std::size_t at = 0;
    // Pieces: shell words, and inside quotes the actions with their "; ".
    std::vector<std::pair<std::string, bool>> pieces; // text, whether it ends inside quotes
    bool quoted = false;
    std::string piece;
    for (at = lead; at < line.size(); ++at) {
        const char c = line[at];
        piece += c;
        if (c == '\'') quoted = !quoted;
        const bool wordEnd = !quoted && c == ' ';
        const bool actionEnd = quoted && c == ' ' && piece.size() >= 2 && piece[piece.size() - 2] == ';';
        if (wordEnd || actionEnd) {
            pieces.emplace_back(piece, quoted);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.emplace_back(piece, false);
    current = line.substr(0, lead);
    bool insideQuotes = false;
    for (const auto &p : pieces) {
        std::string text = p.first;
        const int room = width - (insideQuotes ? 0 : 2);
        if (Columns(current + text, 0, (current + text).size()) > room &&
            current.find_first_not_of(' ') != std::string::npos) {
            while (!current.empty() && current.back() == ' ') current.pop_back();
            out.push_back(insideQuotes ? current : current + " \\");
            current = indent;
        }
        current += text;
        insideQuotes = p.second;
    }
    out.push_back(current);
}

void WrapLine(const std::string &line, int width, std::vector<std::string> &out) {
    if (Columns(line, 0, line.size()) <= width) {
        out.push_back(line);
        return;
    }
    const std::size_t lead = line.find_first_not_of(' ');
    if (line.compare(lead, 10, "morphhost ") == 0) {
        WrapCommand(line, width, out);
        return;
    }
    std::size_t indent = HangingIndent(line);
    if (static_cast<int>(indent) > width / 2) indent = lead + 2;
    std::string rest = line;
    bool first = true;
    while (Columns(rest, 0, rest.size()) > width) {
        // The last blank at which the line fits, past its indent.
        std::size_t cut = std::string::npos;
        const std::size_t from = first ? HangingIndent(line) : indent;
        for (std::size_t i = from; i < rest.size(); ++i)
            if (rest[i] == ' ' && Columns(rest, 0, i) <= width) cut = i;
        if (cut == std::string::npos || cut <= from) break; // one word longer than the line
        std::string head = rest.substr(0, cut);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        out.push_back(head);
        const std::size_t next = rest.find_first_not_of(' ', cut);
        rest = std::string(indent, ' ') + (next == std::string::npos ? "" : rest.substr(next));
        first = false;
    }
    out.push_back(rest);
}

} // namespace

int HelpWidth() {
    int width = 0;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (_isatty(_fileno(stdout)) && GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        width = info.srWindow.Right - info.srWindow.Left + 1;
#else
    struct winsize size {};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width = size.ws_col;
#endif
    if (width <= 0) return 80;
    return width < 40 ? 40 : width;
}

std::string WrappedText(const std::string &text, int width) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> lines;
        WrapLine(text.substr(start, end - start), width, lines);
        for (const std::string &line : lines) out += line + "\n";
        if (end == text.size()) out.pop_back(); // the text's last line had no line end
        start = end + 1;
    }
    return out;
}

void PrintHelpText(const std::string &text) {
    const std::string wrapped = WrappedText(text, HelpWidth());
    std::fwrite(wrapped.data(), 1, wrapped.size(), stdout);
    std::fflush(stdout);
}

} // namespace morphhost
