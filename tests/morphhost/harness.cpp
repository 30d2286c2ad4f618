/*
 * Runs morphhost as a child process and collects its exit status and output, and gives the tests
 * scratch folders, file helpers, an LWO2 writer and a small JSON reader. A run drains the standard
 * output pipe to its end, then waits for the child, and only then reads the standard error file.
 * Temporary names join the process id with a counter, which keeps test processes and threads
 * running side by side apart. The JSON parser throws internally and hands the message back as a
 * string, while lookups that miss return a shared null value, so chained lookups need no checks.
 */
#include "harness.h"

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_build.h"
#include "tools/morphhost/text/text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace mhtest {

namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, with no error.
std::string ReadAll(const std::string &path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The folder of the running test binary, where morphhost is expected to lie too; the result does
// not depend on the folder the tests are started from.
fs::path ProgramDir() {
#ifdef _WIN32
    char buffer[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return fs::path(std::string(buffer, length)).parent_path();
#else
    return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

#ifdef _WIN32
using morphhost::WideFromUtf8;

// One argument quoted as the C runtime splits command lines.
std::string QuoteArgument(const std::string &arg) {
    // Backslashes are literal unless a quote follows them, so they are counted until the next
    // character settles it: a\"b becomes "a\\\"b", with 1 * 2 + 1 backslashes. The outer quotes
    // also let an empty argument survive.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}
#endif

} // namespace

// Drops the '\r' that Windows text output leaves before each newline, so tests compare the same
// lines on every platform. A last line without a newline still counts.
std::vector<std::string> Result::errLines() const {
    std::vector<std::string> lines;
    std::stringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string MorphhostProgram() {
#ifdef _WIN32
    return (ProgramDir() / "morphhost.exe").string();
#else
    return (ProgramDir() / "morphhost").string();
#endif
}

// With an empty stdinPath the child shares the test's own standard input. The pipe is read before
// the wait because a child that fills it blocks until someone reads, and waiting first would then
// hang both sides.
Result Morphhost(const std::vector<std::string> &args, const std::string &cwd, const std::string &stdinPath) {
    static std::atomic<int> counter{0};
    std::string errPath = (fs::temp_directory_path() /
                           ("morphhost-io-" + std::to_string(host::CurrentProcessId()) + "-" +
                            std::to_string(counter++) + ".err"))
                              .string();
    Result result;
    // Standard output is a pipe, as in a shell pipeline; standard error a file.
#ifdef _WIN32
    std::wstring program = (ProgramDir() / "morphhost.exe").wstring();
    std::string line = QuoteArgument((ProgramDir() / "morphhost.exe").string());
    for (const std::string &arg : args) line += " " + QuoteArgument(arg);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readOut = nullptr, writeOut = nullptr;
    CreatePipe(&readOut, &writeOut, &inherit, 0);
    // The child is to inherit the write end only; the read end stays private to the test process.
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
    HANDLE err = CreateFileW(WideFromUtf8(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = stdinPath.empty() ? GetStdHandle(STD_INPUT_HANDLE)
                                  : CreateFileW(WideFromUtf8(stdinPath).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = writeOut;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The command line goes as UTF-16, as a shell passes it.
    std::wstring commandLine = WideFromUtf8(line);
    // CreateProcessW may modify the command line, so it gets a writable buffer with its own
    // terminator instead of a constant string.
    commandLine.push_back(L'\0');
    // Under Wine on a loaded machine a process start now and then fails at
    // once (the program never runs); it is tried again a few times, and a
    // start that never succeeds is told in the result's standard error.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        // The pauses grow: 200, 400, 600 and 800 ms before the second to fifth tries, 2 seconds in
        // all.
        if (attempt > 0) Sleep(200 * attempt);
        started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 WideFromUtf8(cwd).c_str(), &startup, &process);
        if (!started) startError = GetLastError();
    }
    // The child has its own copy of this handle. While this one stayed open, the read loop below
    // would never see the end of the pipe.
    CloseHandle(writeOut);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(readOut, buffer, sizeof buffer, &got, nullptr) && got > 0) result.out.append(buffer, got);
    CloseHandle(readOut);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(err);
    // The handle from GetStdHandle belongs to the test process and must stay open, so only a file
    // opened here is closed.
    if (!stdinPath.empty()) CloseHandle(in);
#else
    // Built from the program folder before the fork, so the child's chdir does not affect which
    // file is started.
    std::string program = (ProgramDir() / "morphhost").string();
    int out[2];
    if (pipe(out) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        // Both files are opened before chdir, so a relative stdinPath is resolved against the
        // test's working folder, as in the Windows branch.
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = stdinPath.empty() ? 0 : open(stdinPath.c_str(), O_RDONLY);
        if (err < 0 || in < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0 ||
            chdir(cwd.c_str()) != 0)
            _exit(127);
        // _exit above and below ends the child without running the exit handlers or flushing the
        // stdio buffers it copied from the test process. A status of 127 thus also stands for a
        // child that never became morphhost.
        close(out[0]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer. The other pointers refer to
        // strings in args and program, which stay alive until the exec.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent's copy of the write end must go, or read would never report the end of the
    // output. If fork failed, no writer is left and the loop ends at once.
    close(out[1]);
    char buffer[65536];
    for (;;) {
        ssize_t got = read(out[0], buffer, sizeof buffer);
        // A signal that interrupts the read is no end of output, so the read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int wait = 0;
    // Only a normal exit sets the status; after a failed fork or a child killed by a signal it
    // keeps its initial value.
    if (child > 0 && waitpid(child, &wait, 0) == child && WIFEXITED(wait))
        result.status = WEXITSTATUS(wait);
#endif
    // The child has ended by now, so its standard error is complete.
    result.err = ReadAll(errPath);
#ifdef _WIN32
    if (!started) result.err += "harness: morphhost could not be started (error " + std::to_string(startError) + ")\n";
#endif
    std::error_code ignored;
    // The error_code overload does not throw, so a file that cannot be deleted does not spoil the
    // result.
    fs::remove(errPath, ignored);
    return result;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    fs::path path = fs::temp_directory_path() /
                    ("morphhost-test-" + std::to_string(host::CurrentProcessId()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder left by an earlier process may bear this name; it is
    // cleared so that the test starts empty.
    fs::remove_all(path);
    fs::create_directories(path);
    path_ = path.string();
}

// A destructor must not throw, so a folder that cannot be removed is left behind silently.
TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string &name) const { return (fs::u8path(path_) / fs::u8path(name)).u8string(); }

// A missing file gives an empty vector, so tests that care about existence must check it
// separately.
std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::string text = ReadAll(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Throws so that a test does not go on with an input file that could not be opened or written.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string &path, const std::string &text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool Exists(const std::string &path) { return fs::exists(fs::u8path(path)); }

// Sorted because directory iteration has no set order and tests compare with a fixed list.
// Subfolders appear by name without their contents, and a missing folder throws, so callers unsure
// of it ask for its existence first.
std::vector<std::string> ListDir(const std::string &path) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(fs::u8path(path))) names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- LWO2 fixtures -------------------------------------------------------

std::vector<uint8_t> BuildLwo2(const std::vector<LayerSpec> &layers) {
    host::Lwo2Builder builder;
    const float origin[3] = {0, 0, 0};
    for (const LayerSpec &layer : layers) {
        // A pivot counts only when it has exactly three values; otherwise the layer gets the
        // origin.
        builder.layer(layer.number, layer.name, layer.pivot.size() == 3 ? layer.pivot.data() : origin, -1);
        std::vector<float> xyz;
        for (const auto &point : layer.points) xyz.insert(xyz.end(), point.begin(), point.end());
        // The count is in points, not floats: four points pass 12 floats and the count 4.
        builder.points(xyz.data(), layer.points.size());
        for (const MapValues &map : layer.maps) {
            // Two parallel lists: the sample's "uv" map becomes indices 0 1 2 3 and values 0 0 1 0
            // 0 1 1 1. Each entry must hold exactly map.dimension values, or the values of later
            // points shift.
            std::vector<uint32_t> indices;
            std::vector<float> values;
            for (const auto &entry : map.values) {
                indices.push_back(entry.first);
                values.insert(values.end(), entry.second.begin(), entry.second.end());
            }
            builder.vmap(map.type.c_str(), map.dimension, map.name, indices, values);
        }
    }
    return builder.finish();
}

// ---- JSON ----------------------------------------------------------------

namespace {

// Lives as long as the program, so the references that the lookups return for a miss stay valid.
const Json kNull;

// A recursive descent parser in which pos_ marks the next unread character and parseValue calls
// itself for nested values. It keeps only a reference to the text, which must outlive it.
class JsonParser {
public:
    explicit JsonParser(const std::string &text) : text_(text) {}
    Json document(std::string &error) {
        try {
            Json value = parseValue();
            skipBlanks();
            // A valid value followed by anything but blanks is still an error, so two reports run
            // together do not pass.
            if (pos_ != text_.size()) fail("text after the document");
            return value;
        } catch (const std::runtime_error &e) {
            error = e.what();
            return Json{};
        }
    }

private:
    [[noreturn]] void fail(const std::string &what) {
        throw std::runtime_error(what + " at offset " + std::to_string(pos_));
    }
    // strchr also matches the terminator of its list, so the extra test keeps a zero byte in the
    // text from passing as a blank.
    void skipBlanks() {
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) && text_[pos_]) ++pos_;
    }
    // Leading blanks are consumed even when the character does not match, which is harmless
    // because blanks between tokens carry no meaning.
    bool take(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Does not look at what follows the word: in "truex" the x is caught by the caller's next
    // check for a comma, a bracket or the end.
    bool word(const char *w) {
        std::size_t n = std::strlen(w);
        if (text_.compare(pos_, n, w) == 0) {
            pos_ += n;
            return true;
        }
        return false;
    }
    // The code comes from four hex digits, so it is at most 0xFFFF and three bytes suffice. For
    // example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
    void appendUtf8(std::string &out, unsigned code) {
        if (code < 0x80) out += static_cast<char>(code);
        else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    std::string parseString() {
        expect('"');
        std::string out;
        while (true) {
            if (pos_ >= text_.size()) fail("unterminated string");
            // Unsigned, because with a signed char the bytes of UTF-8 sequences would be negative
            // and fail the control character test below.
            unsigned char c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return out;
            if (c < 0x20) fail("raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size()) fail("unterminated escape");
            char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (pos_ + 4 > text_.size()) fail("short \\u escape");
                unsigned code = static_cast<unsigned>(std::stoul(text_.substr(pos_, 4), nullptr, 16));
                pos_ += 4;
                appendUtf8(out, code);
                break;
            }
            default: fail("bad escape");
            }
        }
    }
    Json parseValue() {
        skipBlanks();
        Json value;
        if (pos_ >= text_.size()) fail("unexpected end");
        char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            value.kind = Json::Object;
            // Only an empty object may close here. After a comma the loop demands another key, so
            // {"a":1,} is an error.
            if (take('}')) return value;
            do {
                skipBlanks();
                std::string key = parseString();
                expect(':');
                // Members keep their order in the text and a repeated key is stored twice; lookup
                // by key then returns the first.
                value.members.emplace_back(key, parseValue());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            value.kind = Json::Array;
            if (take(']')) return value;
            // A trailing comma fails here too: in [1,] the bracket is taken for the start of a
            // value and no number can be read from it.
            do value.items.push_back(parseValue());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Json::String;
            value.text = parseString();
        } else if (word("true")) {
            value.kind = Json::Bool;
            value.flag = true;
        } else if (word("false")) {
            // The flag keeps its default, so kind is what tells a real false from a missing value.
            value.kind = Json::Bool;
        } else if (word("null")) {
        } else {
            const char *start = text_.c_str() + pos_;
            char *end = nullptr;
            // strtod stops at the first character outside the number, and the distance it covered
            // moves pos_ on. Covering nothing means the text is no value at all.
            value.number = std::strtod(start, &end);
            if (end == start) fail("unexpected character");
            value.kind = Json::Number;
            pos_ += static_cast<std::size_t>(end - start);
        }
        return value;
    }
    const std::string &text_;
    std::size_t pos_ = 0;
};

} // namespace

// A miss yields the null value instead of throwing, so a test reading a missing field sees its
// defaults: empty text, no items, a false flag.
const Json &Json::operator[](const std::string &key) const {
    for (const auto &member : members)
        if (member.first == key) return member.second;
    return kNull;
}

const Json &Json::operator[](std::size_t index) const { return index < items.size() ? items[index] : kNull; }

// Tells a missing key from one whose value is null, which the lookup operator cannot.
bool Json::has(const std::string &key) const {
    for (const auto &member : members)
        if (member.first == key) return true;
    return false;
}

// An empty error is the sign of success, so a message left from an earlier call is cleared first.
Json ParseJson(const std::string &text, std::string &error) {
    error.clear();
    return JsonParser(text).document(error);
}

} // namespace mhtest
