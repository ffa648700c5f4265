#include "opencl/QuorCLKeepableSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::string_view kFileWords[] = {"include", "import", "embed", "dependency"};
constexpr std::string_view kBuildTimeNames[] = {"__TIME__", "__DATE__", "__TIMESTAMP__"};
constexpr std::size_t kLongestBuildTimeName = 13;

// The character a trigraph "??c" stands for, or 0.
char TrigraphOf(char c) {
    switch (c) {
        case '=': return '#';
        case '(': return '[';
        case '/': return '\\';
        case ')': return ']';
        case '\'': return '^';
        case '<': return '{';
        case '!': return '|';
        case '>': return '}';
        case '-': return '~';
        default: return 0;
    }
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string WithTrigraphsReplaced(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char replaced =
            i + 2 < text.size() && text[i] == '?' && text[i + 1] == '?' ? TrigraphOf(text[i + 2]) : 0;
        if (replaced != 0) {
            out += replaced;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Removes every backslash that ends its line, with the blanks after it (the
// compiler warns of those and still splices) and the line end: LF, CR, and
// CR LF or LF CR as one.
void RemoveLineSplices(std::string& text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            std::size_t end = i + 1;
            while (end < text.size() && IsBlank(text[end])) ++end;
            if (end < text.size() && IsLineEnd(text[end])) {
                const bool pair = end + 1 < text.size() && IsLineEnd(text[end + 1]) &&
                                  text[end + 1] != text[end];
                i = end + (pair ? 2 : 1);
                continue;
            }
        }
        text[kept++] = text[i++];
    }
    text.resize(kept);
}

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

bool OpensDirective(std::string_view text, std::size_t at) {
    return text[at] == '#' || text.compare(at, 2, "%:") == 0 || text.compare(at, 7, "_Pragma") == 0;
}

// Where a directive opened at `at` ends: at its line's end, a block comment
// in it running on to its close.
std::size_t EndOfDirective(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] != '\n') {
        if (text.compare(at, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", at + 2);
            if (close == std::string_view::npos) return text.size();
            at = close + 2;
        } else {
            ++at;
        }
    }
    return at;
}

bool AnyDirectiveMayReadAFile(std::string_view text) {
    for (std::size_t at = text.find_first_of("#%_"); at != std::string_view::npos;
         at = text.find_first_of("#%_", at)) {
        if (!OpensDirective(text, at)) {
            ++at;
            continue;
        }
        const std::size_t end = EndOfDirective(text, at);
        const std::string_view directive = text.substr(at, end - at);
        for (const std::string_view word : kFileWords)
            if (Contains(directive, word)) return true;
        at = end;
    }
    return false;
}

// Whether `name` can be cut into pieces that are each a whole word of the
// text, as a paste of them would make it.
bool CanBePastedFromWordsOf(std::string_view text, std::string_view name) {
    // pieces[start] has bit n set where the piece of length n at start is a word.
    std::array<std::uint32_t, kLongestBuildTimeName> pieces{};
    for (std::size_t at = 0; at < text.size();) {
        if (!IsWordCharacter(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && IsWordCharacter(text[end])) ++end;
        const std::string_view word = text.substr(at, end - at);
        at = end;
        if ((word[0] >= '0' && word[0] <= '9') || word.size() > name.size()) continue;
        for (std::size_t start = name.find(word); start != std::string_view::npos;
             start = name.find(word, start + 1))
            pieces[start] |= std::uint32_t{1} << word.size();
    }
    std::array<bool, kLongestBuildTimeName + 1> reached{};
    reached[0] = true;
    for (std::size_t start = 0; start < name.size(); ++start) {
        if (!reached[start]) continue;
        for (std::size_t length = 1; start + length <= name.size(); ++length)
            if (pieces[start] & (std::uint32_t{1} << length)) reached[start + length] = true;
    }
    return reached[name.size()];
}

bool UsesTheBuildTime(std::string_view text) {
    const bool pastes = Contains(text, "##") || Contains(text, "%:%:");
    for (const std::string_view name : kBuildTimeNames)
        if (Contains(text, name) || (pastes && CanBePastedFromWordsOf(text, name))) return true;
    return false;
}

}  // namespace

bool IsKeepableSource(std::string_view text) {
    std::string read;
    if (Contains(text, "??") || Contains(text, "\\")) {
        read = WithTrigraphsReplaced(text);
        RemoveLineSplices(read);
        text = read;
    }
    return !AnyDirectiveMayReadAFile(text) && !UsesTheBuildTime(text);
}
