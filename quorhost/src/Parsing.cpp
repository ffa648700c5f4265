/*
 * Reads a command line from left to right with one cursor, pos_, which the reading methods move
 * past what they accept. word, path and numberLiteral answer a miss with an empty string or false
 * and leave the cursor in place, so a caller can try another form; expect and quoted throw through
 * fail instead. Blanks are skipped by expect, and so before the opening quote in quoted, but word,
 * path and numberLiteral need skipSpace called first.
 */
#include "Parsing.h"

#include <cctype>
#include <cstdlib>

namespace quorhost {

namespace {
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

void LineReader::skipSpace() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) ++pos_;
}

std::string LineReader::word() {
    std::size_t start = pos_;
    if (atEnd() || !(std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_')) return {};
    while (!atEnd() && isWordChar(peek())) ++pos_;
    return s_.substr(start, pos_ - start);
}

std::string LineReader::path() {
    std::size_t start = pos_;
    while (!atEnd() && (isWordChar(peek()) || peek() == ':')) ++pos_;
    return s_.substr(start, pos_ - start);
}

bool LineReader::numberLiteral(double* v) {
    std::size_t i = pos_;
    if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) ++i;
    // A letter may start a number only after a sign: "-inf" is read here, while a bare "inf" is
    // refused and stays available as a word.
    bool starts = i < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i])) || s_[i] == '.' ||
                                    (i > pos_ && std::isalpha(static_cast<unsigned char>(s_[i]))));
    if (!starts) return false;
    const char* begin = s_.c_str() + pos_;
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    // strtod stops at the first character it can't use, so for "12abc" end points at 'a' and the
    // whole text is refused instead of being split into 12 and a name.
    if (end == begin || (end < s_.c_str() + s_.size() && isWordChar(*end))) return false;
    *v = d;
    pos_ += static_cast<std::size_t>(end - begin);
    return true;
}

std::string LineReader::quoted() {
    expect('"');
    std::string out;
    while (true) {
        if (atEnd()) fail("string without its closing quote");
        char c = s_[pos_++];
        if (c == '"') return out;
        if (c == '\\') {
            if (atEnd()) fail("string without its closing quote");
            char e = s_[pos_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: out += e; break;  // \" \\ and anything else as itself
            }
        } else {
            out += c;
        }
    }
}

void LineReader::expect(char c) {
    skipSpace();
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
}

void LineReader::fail(const std::string& why) const {
    throw HostError(err::kSyntax, why + " (column " + std::to_string(pos_ + 1) + ")");
}

}  // namespace quorhost
